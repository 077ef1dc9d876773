// Conversion between float samples and 16-bit integers. libsndfile reads with 1/32768 but writes with 32767,
// which would turn 32767 into 32766 on a round trip; one scale both ways keeps re-written files sample-exact.
#pragma once

#include <cstdint>

namespace Pcm16 {

inline float toFloat(std::int16_t sample) { return float(sample) / 32768.0f; }

// Rounds to the nearest step and clips at full scale, so an overload never wraps round to the other sign.
std::int16_t fromFloat(float sample);

}  // namespace Pcm16
