// Loudness of takes: an ungated whole-file K-weighted measure (ITU-R BS.1770 filters, no gating blocks) and
// mastering to a loudness target with a soft limiter that holds peaks below full scale.
#pragma once

#include <QString>
#include <utility>
#include <vector>

namespace AudioMasterer {

// Loudness in LUFS of the samples, -70 for nothing measurable. The 48 kHz filter coefficients serve every rate.
double measureLUFS(const std::vector<float>& samples);

// The limiter curve: unchanged up to 0.89125, a tanh knee above it, never beyond 0.999.
float limit(float sample);

// Writes the input brought to targetLUFS (gain within ±24 dB, then the limiter) in the input's own format, or a
// copy when there is nothing to master (no frames, or -60 LUFS and quieter). Returns (loudness before, after).
// Throws only the file layer's errors.
std::pair<double, double> normalize(const QString& inputURL, const QString& outputURL, double targetLUFS = -14);

}  // namespace AudioMasterer
