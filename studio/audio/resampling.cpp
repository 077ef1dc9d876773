/*
 * Averages channels into one and converts a whole sample vector to another rate in a single soxr
 * call.
 */
#include "audio/resampling.h"

#include <soxr.h>

#include <cmath>

namespace Resampling {

std::vector<float> mixToMono(const AudioBuffer& buffer) {
    if (buffer.channelCount() == 1) return buffer.channels.front();
    std::vector<float> mono(buffer.frameLength(), 0.0f);
    const float share = 1.0f / float(buffer.channelCount());
    for (const auto& channel : buffer.channels)
        for (std::size_t i = 0; i < mono.size(); ++i) mono[i] += channel[i] * share;
    return mono;
}

std::optional<std::vector<float>> convertRate(const std::vector<float>& samples, double from, double to) {
    // Written as negations so that NaN is refused along with zero and negative rates.
    if (!(from > 0) || !(to > 0)) return std::nullopt;
    if (from == to) return samples;
    // The 16 spare samples allow for rounding: 48000 samples going from 48000 to 44100 Hz get room
    // for 44116. The vector is then cut to the count soxr reports.
    std::vector<float> out(std::size_t(std::ceil(double(samples.size()) * to / from)) + 16);
    std::size_t done = 0;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_error_t error =
        soxr_oneshot(from, to, 1, samples.data(), samples.size(), nullptr, out.data(), out.size(), &done, &io,
                     nullptr, nullptr);
    if (error) return std::nullopt;
    out.resize(done);
    return out;
}

}  // namespace Resampling
