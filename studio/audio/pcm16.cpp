/*
 * Scales, rounds and clips in that order, testing the limits before the cast, which is undefined
 * beyond them.
 */
#include "audio/pcm16.h"

#include <cmath>

namespace Pcm16 {

std::int16_t fromFloat(float sample) {
    if (std::isnan(sample)) return 0;
    const float scaled = std::nearbyint(sample * 32768.0f);
    if (scaled >= 32767.0f) return 32767;
    if (scaled <= -32768.0f) return -32768;
    return std::int16_t(scaled);
}

}  // namespace Pcm16
