/*
 * Fills one mono buffer from a function of the frame index and writes it as a WAV file; the tone
 * and the silence differ only in that function.
 */
#include "app/test_recordings.h"

#include <cmath>
#include <functional>
#include <numbers>

#include "audio/audio_file_error.h"
#include "audio/audio_file_writer.h"
#include "audio/audio_files.h"

namespace {

constexpr double sampleRate = 48000;
// 192000 frames at 48000 per second make 4 s.
constexpr std::size_t frames = 192000;

// One buffer of the whole recording, written in one call.
void write(const QString& path, const std::function<float(std::size_t)>& sample) {
    std::optional<AudioBuffer> buffer = AudioBuffer::make(sampleRate, 1, frames);
    if (!buffer) throw AudioFileError(QStringLiteral("Could not allocate the test recording."));
    for (std::size_t i = 0; i < frames; ++i) buffer->channels[0][i] = sample(i);
    AudioFileWriter writer(path, AudioFiles::wavSettings());
    writer.write(*buffer);
    // Comes last, once the whole buffer has been written.
    writer.commit();
}

}  // namespace

void TestRecordings::tone(const QString& path) {
    // Over 4 s the 440 Hz tone completes 1760 whole periods, about 109 frames each.
    write(path,
          [](std::size_t i) { return float(std::sin(2 * std::numbers::pi * 440 * double(i) / sampleRate) * 0.18); });
}

void TestRecordings::silence(const QString& path) {
    write(path, [](std::size_t) { return 0.0f; });
}
