#include "tone_file.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <numbers>

#include "audio/audio_file_writer.h"
#include "audio/audio_files.h"

void writeTone(const QString& path, double seconds) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    AudioBuffer tone{48000, {std::vector<float>(std::size_t(std::lround(seconds * 48000)))}};
    for (std::size_t i = 0; i < tone.frameLength(); ++i)
        tone.channels[0][i] = 0.4f * float(std::sin(2 * std::numbers::pi * 440 * double(i) / 48000));
    AudioFileWriter writer(path, AudioFiles::wavSettings());
    writer.write(tone);
    writer.commit();
}
