// The waveform video: an MP4 file of a finished audio file for social media, every frame showing the title,
// the caption and level bars that follow the loudness of the audio at that moment (see video_frame.h).
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "model/audiogram_aspect_ratio.h"

namespace AudiogramGenerator {

inline constexpr std::size_t analysisLimit = 28'800'000;  // ten minutes at 48 kHz
inline constexpr std::size_t analysisWindow = 1024;
inline constexpr double unmeasuredRms = 0.05;
inline constexpr int progressEvery = 15;

// Renders the video of audioPath to destinationPath. Blocking: callers run it off the main thread. progress
// receives the fraction done from 0 to 1 on the calling thread. A file already at the destination is replaced
// only once the new video is complete. Throws VoiceError or the audio-file layer's own error.
void render(const QString& audioPath, const QString& title, const QString& caption, const QString& destinationPath,
            AudiogramAspectRatio aspectRatio = AudiogramAspectRatio::landscape16x9,
            const std::function<void(double)>& progress = {});

// The number of frames of a video of duration seconds: one per 1/30 s begun, at least one.
std::int64_t frameCount(double duration);
// The loudness at time t: the RMS of the window of samples that starts there, or 0.05 when the window does not
// lie wholly before the last analysed sample.
double rmsAt(const std::vector<float>& samples, double sampleRate, double t);

}  // namespace AudiogramGenerator
