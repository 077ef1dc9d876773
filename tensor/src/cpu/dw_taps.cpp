// The depthwise convolution's taps: W lanes at a time with the sums in registers.
#include "cpu/dw_taps.h"

#include <algorithm>
#include <cstring>

#include "cpu/cpu_features.h"
#include "cpu/lanes.h"

namespace tensor::cpu {
namespace {

// The first m outputs of one vector; WHOLE (m = W) lets the copies become plain vector loads.
template <int W, bool WHOLE>
[[gnu::always_inline]] inline void one_vector(const float* __restrict x, const float* __restrict w, int64_t K,
                                              int64_t d0, float* __restrict out, int64_t m) {
    using V = typename Lanes<float, W>::type;
    const size_t bytes = WHOLE ? sizeof(V) : size_t(m) * sizeof(float);
    V acc, xv = {};
    std::memcpy(&xv, x, bytes);
    acc = w[0] * xv;
    for (int64_t k = 1; k < K; ++k) {
        std::memcpy(&xv, x + k * d0, bytes);
        mul_add(w[k], xv, acc, acc);
    }
    std::memcpy(out, &acc, bytes);
}

// NV vectors per step, enough independent sums to cover the multiply-add latency, kept in registers;
// the tail takes the same vector operations on partly filled vectors, so an output rounds the same
// wherever it falls.
template <int W, int NV>
[[gnu::always_inline]] inline void dw_taps(const float* __restrict x, const float* __restrict w, int64_t K, int64_t d0,
                                           float* __restrict out, int64_t n) {
    using V = typename Lanes<float, W>::type;
    int64_t j = 0;
    for (; j + NV * W <= n; j += NV * W) {
        V acc[NV], xv;
#pragma GCC unroll 8
        for (int v = 0; v < NV; ++v) {
            std::memcpy(&xv, x + j + v * W, sizeof(V));
            acc[v] = w[0] * xv;
        }
        for (int64_t k = 1; k < K; ++k) {
            const float wk = w[k];
#pragma GCC unroll 8
            for (int v = 0; v < NV; ++v) {
                std::memcpy(&xv, x + k * d0 + j + v * W, sizeof(V));
                mul_add(wk, xv, acc[v], acc[v]);
            }
        }
#pragma GCC unroll 8
        for (int v = 0; v < NV; ++v) std::memcpy(out + j + v * W, &acc[v], sizeof(V));
    }
    for (; j < n; j += W) {
        const int64_t m = std::min<int64_t>(W, n - j);
        m == W ? one_vector<W, true>(x + j, w, K, d0, out + j, m) : one_vector<W, false>(x + j, w, K, d0, out + j, m);
    }
}

[[gnu::target("avx512f,avx512vl,fma")]] void dw_taps_avx512(const float* x, const float* w, int64_t K, int64_t d0,
                                                           float* out, int64_t n) {
    dw_taps<16, 8>(x, w, K, d0, out, n);
}

[[gnu::target("avx2,fma")]] void dw_taps_avx2(const float* x, const float* w, int64_t K, int64_t d0, float* out,
                                             int64_t n) {
    dw_taps<8, 8>(x, w, K, d0, out, n);
}

void dw_taps_baseline(const float* x, const float* w, int64_t K, int64_t d0, float* out, int64_t n) {
    dw_taps<4, 4>(x, w, K, d0, out, n);
}

}  // namespace

DwTapsFn dw_taps_for_cpu() {
    switch (simd_level()) {
    case SimdLevel::AVX512: return dw_taps_avx512;
    case SimdLevel::AVX2: return dw_taps_avx2;
    default: return dw_taps_baseline;
    }
}

}  // namespace tensor::cpu
