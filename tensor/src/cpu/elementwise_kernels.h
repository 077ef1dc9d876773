// Elementwise kernels over contiguous F32 rows, one instruction set each, exported as plain function
// tables: the files that implement them are compiled with their instruction set's flags and share
// nothing inline with the rest of the library.
#pragma once

#include <cstdint>

namespace tensor::cpu::ew {

// y[i] = f(x[i]) for i < n; y may be x.
using UnaryFn = void (*)(const float* x, float* y, int64_t n);
// y[i] = a[i] op b[i]; y may be a.
using BinaryFn = void (*)(const float* a, const float* b, float* y, int64_t n);
// y[i] = a[i] op b; y may be a.
using ScalarFn = void (*)(const float* a, float b, float* y, int64_t n);

struct Kernels {
    UnaryFn silu, exp, tanh, sin, cos, sqr;
    BinaryFn add, sub, mul, div;
    ScalarFn add_scalar, sub_scalar, mul_scalar, div_scalar;
};

const Kernels& kernels_baseline();
const Kernels& kernels_avx2();
const Kernels& kernels_avx512();

}  // namespace tensor::cpu::ew
