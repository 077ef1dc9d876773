// The softmax of one row, as the softmax operation computes each of its rows.
#pragma once

#include <cstdint>

namespace tensor::cpu {

// y = softmax(scale * x + mask) over n values; mask may be null. A row without any finite logit
// becomes zeros.
using SoftMaxRowFn = void (*)(const float* x, const float* mask, float scale, float* y, int64_t n);

SoftMaxRowFn soft_max_row_for_cpu();

}  // namespace tensor::cpu
