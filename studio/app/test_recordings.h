// The recordings the self-test writes as fixtures, in the studio's WAV form (48 kHz mono 16-bit).
#pragma once

#include <QString>

namespace TestRecordings {

// 4.0 s of a steady 440 Hz sine at peak 0.18, no silence anywhere.
void tone(const QString& path);
// 4.0 s of digital silence.
void silence(const QString& path);

}  // namespace TestRecordings
