// Channel mixing and sample-rate conversion of float audio (libsoxr, high quality).
#pragma once

#include <optional>
#include <vector>

#include "audio/audio_buffer.h"

namespace Resampling {

// The mean of the channels, frame by frame.
std::vector<float> mixToMono(const AudioBuffer& buffer);
// The samples at another rate, about samples × to / from of them; nothing when the converter fails.
std::optional<std::vector<float>> convertRate(const std::vector<float>& samples, double from, double to);

}  // namespace Resampling
