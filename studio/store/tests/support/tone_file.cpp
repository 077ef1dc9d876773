/*
 * Makes sure the recording's folder exists first, then writes the generated sine into it.
 */
#include "tone_file.h"

#include <QDir>
#include <QFileInfo>

#include "audio/tests/test_signals.h"

void writeTone(const QString& path, double seconds) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    TestSignals::writeWav(path, TestSignals::sine(48000, 440, 0.4f, seconds));
}
