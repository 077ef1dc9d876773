// Decoding of the audio formats libsndfile does not read, through FFmpeg.
#pragma once

#include <QString>
#include <cstddef>
#include <optional>

#include "audio/audio_buffer.h"

namespace FfmpegDecoding {

// The first audio stream of the file as float channels at its own rate, stopping once secondsLimit seconds
// are decoded; nothing when FFmpeg cannot open or decode the file.
std::optional<AudioBuffer> decode(const QString& path, double secondsLimit);

// The whole frames that cover the seconds at the rate (an infinite limit gives the largest count).
std::size_t frameLimit(double seconds, double sampleRate);

}  // namespace FfmpegDecoding
