// The snake activation, one channel row at a time with that channel's alpha, and its form after a
// per-channel affine map.
#include <algorithm>
#include <cmath>

#include "context.h"
#include "cpu/compute.h"
#include "cpu/cpu_features.h"
#include "cpu/dw_taps.h"
#include "cpu/elementwise_kernels.h"
#include "cpu/rows.h"
#include "cpu/thread_pool.h"

namespace tensor::cpu {

namespace {

// A full piece is 8 KiB of input and 8 KiB of output.
constexpr int64_t kPieceFloats = 2048;

// Computes x + sin(alpha * x)^2 * inv_denom. The caller passes the reciprocal, so a row costs one
// division. Reading x[i] before writing y[i] lets it run in place.
void snake_baseline(const float* x, float* y, int64_t n, float alpha, float inv_denom) {
    for (int64_t i = 0; i < n; ++i) {
        const float s = std::sin(alpha * x[i]);
        y[i] = x[i] + s * s * inv_denom;
    }
}

void taps_snake_baseline(const float* x, const float* w, int64_t K, int64_t d, const float* bias, float alpha,
                         float inv_denom, float* y, int64_t n) {
    // The residual unit passes x with (K - 1) * d frames of history ahead of the n outputs. Bias
    // and snake then work in place on y, and the bias must come first because snake is not linear.
    dw_taps_for_cpu()(x, w, K, d, y, n);
    if (bias) elementwise_kernels_for_cpu().add_scalar(y, *bias, y, n);
    snake_baseline(y, y, n, alpha, inv_denom);
}

}  // namespace

ew::SnakeFn snake_for_cpu() {
    switch (simd_level()) {
        case SimdLevel::AVX512: return ew::snake_avx512;
        case SimdLevel::AVX2: return ew::snake_avx2;
        default: return snake_baseline;
    }
}

// The level choice mirrors snake_for_cpu, so the combined and the separate kernels come from the
// same SIMD level.
ew::TapsSnakeFn taps_snake_for_cpu() {
    switch (simd_level()) {
        case SimdLevel::AVX512: return ew::taps_snake_avx512;
        case SimdLevel::AVX2: return ew::taps_snake_avx2;
        default: return taps_snake_baseline;
    }
}

// In pieces that stay in L1 between the three kernels.
void affine_snake_row(const float* x, float* y, int64_t n, float scale, float shift, float alpha, float inv_denom) {
    const ew::Kernels& k = elementwise_kernels_for_cpu();
    const ew::SnakeFn snake = snake_for_cpu();
    for (int64_t i = 0; i < n; i += kPieceFloats) {
        // The last piece takes what is left: n = 5000 runs as 2048, 2048 and 904.
        const int64_t m = std::min(kPieceFloats, n - i);
        // Only this kernel reads x; the next two update y in place. Scaling before shifting gives
        // scale * x + shift.
        k.mul_scalar(x + i, scale, y + i, m);
        k.add_scalar(y + i, shift, y + i, m);
        snake(y + i, y + i, m, alpha, inv_denom);
    }
}

bool forward_snake(const ComputeParams& params, Tensor* dst, std::string&) {
    const Tensor* x = dst->src[0];
    const auto* alpha = static_cast<const float*>(dst->src[1]->data);
    // The presence of scale alone selects the affine form, which then reads shift too, so a node
    // with scale must also carry shift.
    const auto* scale = dst->src[2] ? static_cast<const float*>(dst->src[2]->data) : nullptr;
    const auto* shift = dst->src[3] ? static_cast<const float*>(dst->src[3]->data) : nullptr;
    const float eps = get_op_param<float>(dst, 0);
    const int64_t ne0 = dst->ne[0];
    const ew::SnakeFn fn = snake_for_cpu();
    // A chunk is worth a thread's wake-up at ~32k plain adds; a snake element costs about eight.
    const int64_t grain = std::max<int64_t>(1, 4096 / std::max<int64_t>(1, ne0));
    ThreadPool::instance().parallel_for(nrows(dst), grain, params.n_threads, [&](int64_t begin, int64_t end) {
        for (int64_t r = begin; r < end; ++r) {
            int64_t i1, i2, i3;
            unravel_row(r, dst->ne, i1, i2, i3);
            // Dimension 1 is the channel, so alpha, scale and shift hold one value per i1, shared
            // by all i2 and i3.
            const float a = alpha[i1];
            const auto* in = reinterpret_cast<const float*>(row_ptr(x, i1, i2, i3));
            float* out = reinterpret_cast<float*>(row_ptr(dst, i1, i2, i3));
            if (scale) {
                affine_snake_row(in, out, ne0, scale[i1], shift[i1], a, 1.0f / (a + eps));
            } else {
                // With alpha = 0 a positive eps keeps the reciprocal finite, and since the sine is
                // then 0 the input passes through unchanged.
                fn(in, out, ne0, a, 1.0f / (a + eps));
            }
        }
    });
    return true;
}

}  // namespace tensor::cpu
