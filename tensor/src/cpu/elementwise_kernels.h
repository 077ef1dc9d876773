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

// y[i] = x[i] + sin(alpha * x[i])^2 * inv_denom: the snake activation of one channel; y may be x.
using SnakeFn = void (*)(const float* x, float* y, int64_t n, float alpha, float inv_denom);

// y[j] = snake(sum_k w[k] * x[j + k*d] (+ *bias), alpha) for j < n: a depthwise convolution's taps,
// its bias and the snake in one pass, with the bits of the three kernels one after another.
using TapsSnakeFn = void (*)(const float* x, const float* w, int64_t K, int64_t d, const float* bias, float alpha,
                             float inv_denom, float* y, int64_t n);

struct Kernels {
    UnaryFn silu, exp, tanh, sin, cos, sqr;
    BinaryFn add, sub, mul, div;
    ScalarFn add_scalar, sub_scalar, mul_scalar, div_scalar;
};

const Kernels& kernels_baseline();
const Kernels& kernels_avx2();
const Kernels& kernels_avx512();

void snake_avx2(const float* x, float* y, int64_t n, float alpha, float inv_denom);
void snake_avx512(const float* x, float* y, int64_t n, float alpha, float inv_denom);
void taps_snake_avx2(const float* x, const float* w, int64_t K, int64_t d, const float* bias, float alpha,
                     float inv_denom, float* y, int64_t n);
void taps_snake_avx512(const float* x, const float* w, int64_t K, int64_t d, const float* bias, float alpha,
                       float inv_denom, float* y, int64_t n);

// Single-precision sin and cos: pi/2 in four parts (the first two of 12 bits, exact in products with
// any k below 4096) and polynomials on [-pi/4, pi/4], used where |x| <= kFastSinLimit.
constexpr float kFastSinLimit = 4096.0f;
constexpr float kHalfPi[4] = {0x1.922p+0f, -0x1.2aep-18f, -0x1.de973ep-31f, 0x1.a62634p-58f};
constexpr float kSinPoly[3] = {-1.9515295891e-4f, 8.3321608736e-3f, -1.6666654611e-1f};
constexpr float kCosPoly[3] = {2.443315711809948e-5f, -1.388731625493765e-3f, 4.166664568298827e-2f};
// The snake's sin(x)^2 needs only a small absolute error, so pi/2 in two parts reduces it closely
// enough below kFastSinLimit. Adding kRoundMagic to x*2/pi leaves the nearest whole number, with its
// parity in the lowest bit.
constexpr float kSnakeHalfPi[2] = {0x1.922p+0f, -0x1.2aeef4p-18f};
constexpr float kRoundMagic = 0x1.8p+23f;

}  // namespace tensor::cpu::ew

namespace tensor::cpu {

// The kernels of the widest instruction set this CPU runs.
const ew::Kernels& elementwise_kernels_for_cpu();
ew::SnakeFn snake_for_cpu();
ew::TapsSnakeFn taps_snake_for_cpu();

// snake(x * scale + shift) of one row, with the bits of mul, add and snake one after another; y may be x.
void affine_snake_row(const float* x, float* y, int64_t n, float scale, float shift, float alpha, float inv_denom);

}  // namespace tensor::cpu
