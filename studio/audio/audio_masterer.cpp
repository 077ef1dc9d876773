/*
 * Measures how loud a recording is and writes it back at a wanted loudness. normalize() reads the
 * file into memory, measures the first channel, turns the distance to the target into a single
 * gain, and runs each of those samples through the gain and limit() in place before writing. Input
 * with nothing to master goes through copyInstead(), so both paths produce an output.
 */
#include "audio/audio_masterer.h"

#include <algorithm>
#include <cmath>

#include "audio/audio_file_reader.h"
#include "audio/audio_file_writer.h"
#include "audio/destination_file.h"

namespace AudioMasterer {

namespace {

constexpr double kSilentLoudness = -70;
constexpr double kMeanSquareFloor = 1e-12;
constexpr double kLoudnessOffset = -0.691;
constexpr double kQuietest = -60;
constexpr double kGainLimitDB = 24;
constexpr double kLowestLinearGain = 0.06309573444801933;
constexpr float kKneeStart = 0.89125f;
constexpr float kKneeWidth = 1.0f - kKneeStart;
constexpr float kCeiling = 0.999f;

// One second-order section, direct form I, with a0 normalised to 1.
struct Biquad {
    double b0, b1, b2, a1, a2;
    // The filter functions fill in only the coefficients. The state starts at zero and changes
    // with each sample, so every measurement needs fresh sections.
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    double operator()(double x) {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// BS.1770's tabulated 48 kHz coefficients: the head's high shelf, then the revised low-frequency B high-pass.
Biquad preFilter() { return {1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585}; }
Biquad rlbFilter() { return {1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621}; }

// From -20 LUFS to a target of -14 the gain is 6 dB, a factor of about 2; from -50 the 36 dB
// needed are held to 24, about 15.8.
float linearGain(double before, double target) {
    const double gainDB = target - before;
    return float(gainDB < -kGainLimitDB ? kLowestLinearGain : std::pow(10.0, std::min(gainDB, kGainLimitDB) / 20));
}

std::pair<double, double> copyInstead(const QString& inputURL, const QString& outputURL, double loudness) {
    DestinationFile::copy(inputURL, outputURL);
    return {loudness, loudness};
}

}  // namespace

double measureLUFS(const std::vector<float>& samples) {
    if (samples.empty()) return kSilentLoudness;
    Biquad shelf = preFilter();
    Biquad highPass = rlbFilter();
    double sum = 0;
    for (const float s : samples) {
        const double y = highPass(shelf(double(s)));
        sum += y * y;
    }
    const double meanSquare = sum / double(samples.size());
    return meanSquare <= kMeanSquareFloor ? kSilentLoudness : kLoudnessOffset + 10 * std::log10(meanSquare);
}

float limit(float sample) {
    const float magnitude = std::fabs(sample);
    if (!(magnitude > kKneeStart)) return sample;
    // tanh starts with slope 1, so the curve leaves the straight part without a corner. A
    // magnitude of 1.0 gives 0.89125 + 0.10875 * tanh(1), about 0.974.
    const float bent = std::min(kKneeStart + kKneeWidth * std::tanh((magnitude - kKneeStart) / kKneeWidth), kCeiling);
    return std::copysign(bent, sample);
}

std::pair<double, double> normalize(const QString& inputURL, const QString& outputURL, double targetLUFS) {
    AudioFileReader input(inputURL);
    std::optional<AudioBuffer> buffer;
    if (input.length() > 0) buffer = input.readRest();
    // A file that yields no frames is passed through as it is rather than leaving no output at all.
    if (!buffer || buffer->frameLength() == 0) return copyInstead(inputURL, outputURL, kSilentLoudness);

    auto& samples = buffer->channels.front();
    const double before = measureLUFS(samples);
    // Negated so that a NaN loudness also ends in a copy.
    if (!(before > kQuietest)) return copyInstead(inputURL, outputURL, before);

    const float gain = linearGain(before, targetLUFS);
    for (float& s : samples) s = limit(s * gain);
    AudioFileWriter output(outputURL, input.settings());
    output.write(*buffer);
    output.commit();
    // Measured on the limited samples in memory. The limiter takes energy off the peaks, so this
    // can stay below the target.
    return {before, measureLUFS(samples)};
}

}  // namespace AudioMasterer
