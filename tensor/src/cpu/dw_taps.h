// The inner loop of the depthwise convolution, one instruction set each.
#pragma once

#include <cstdint>

namespace tensor::cpu {

// out[j] = sum_k w[k] * x[j + k*d0] for j < n, every tap inside x. Each output rounds the same
// wherever it falls in the run, so callers may cut runs anywhere.
using DwTapsFn = void (*)(const float* x, const float* w, int64_t K, int64_t d0, float* out, int64_t n);

DwTapsFn dw_taps_for_cpu();

}  // namespace tensor::cpu
