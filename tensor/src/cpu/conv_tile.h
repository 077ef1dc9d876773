// The register tile of the direct and transposed 1-D convolutions: MR output channels by NV vectors
// of W frames, summed over C channels and K taps in one fixed order from a packed weight panel and a
// frame panel, so that each output's bits depend only on the shapes.
#pragma once

#include <cstdint>
#include <cstring>

#include "cpu/cpu_features.h"
#include "cpu/lanes.h"

namespace tensor::cpu::conv {

// out[r*ldo + j] = sum_{c < C, k < K} ap[(c*K + k)*MR + r] * x[c*ldc + k*ldk + j] (+ bias[r]) for j < NV*W:
// the bias, when there is one, is added to the finished sum as it is stored.
template <int MR, int NV, int W>
[[gnu::always_inline]] inline void tile(const float* __restrict ap, const float* __restrict x, int64_t ldc,
                                        int64_t ldk, int64_t C, int64_t K, const float* __restrict bias,
                                        float* __restrict out, int64_t ldo) {
    using V = typename Lanes<float, W>::type;
    V acc[MR][NV] = {};
    for (int64_t c = 0; c < C; ++c) {
        const float* xc = x + c * ldc;
        for (int64_t k = 0; k < K; ++k, ap += MR) {
            V xv[NV];
#pragma GCC unroll 4
            for (int v = 0; v < NV; ++v) std::memcpy(&xv[v], xc + k * ldk + v * W, sizeof(V));
#pragma GCC unroll 16
            for (int r = 0; r < MR; ++r) {
                const float w = ap[r];
#pragma GCC unroll 4
                for (int v = 0; v < NV; ++v) mul_add(w, xv[v], acc[r][v], acc[r][v]);
            }
        }
    }
    // Unrolled so that every index is a constant and the accumulators never leave the registers.
#pragma GCC unroll 16
    for (int r = 0; r < MR; ++r) {
        const V b = V{} + (bias ? bias[r] : 0.0f);
#pragma GCC unroll 4
        for (int v = 0; v < NV; ++v) {
            const V y = bias ? acc[r][v] + b : acc[r][v];
            std::memcpy(out + r * ldo + v * W, &y, sizeof(V));
        }
    }
}

// dst[j] = src[j] (+ *bias) for j < n: a tile row into the output, with its channel's bias when there is one.
inline void store_row(const float* __restrict src, const float* bias, float* __restrict dst, int64_t n) {
    if (!bias) {
        std::memcpy(dst, src, size_t(n) * sizeof(float));
        return;
    }
    const float b = *bias;
    for (int64_t j = 0; j < n; ++j) dst[j] = src[j] + b;
}

using TileFn = void (*)(const float* ap, const float* x, int64_t ldc, int64_t ldk, int64_t C, int64_t K,
                        const float* bias, float* out, int64_t ldo);

constexpr int kMaxVectors = 3;

// The tile shape of one instruction set; fn[v - 1] computes v vectors, so that a short last strip of
// frames costs only what it holds.
struct Tiles {
    int mr, w, nv;
    TileFn fn[kMaxVectors];

    int64_t frames() const { return int64_t(w) * nv; }
};

template <int MR, int W, int NV>
[[gnu::target("avx512f,avx512vl,fma")]] void tile_avx512(const float* ap, const float* x, int64_t ldc, int64_t ldk,
                                                        int64_t C, int64_t K, const float* bias, float* out,
                                                        int64_t ldo) {
    tile<MR, NV, W>(ap, x, ldc, ldk, C, K, bias, out, ldo);
}

template <int MR, int W, int NV>
[[gnu::target("avx2,fma")]] void tile_avx2(const float* ap, const float* x, int64_t ldc, int64_t ldk, int64_t C,
                                          int64_t K, const float* bias, float* out, int64_t ldo) {
    tile<MR, NV, W>(ap, x, ldc, ldk, C, K, bias, out, ldo);
}

template <int MR, int W, int NV>
void tile_baseline(const float* ap, const float* x, int64_t ldc, int64_t ldk, int64_t C, int64_t K, const float* bias,
                   float* out, int64_t ldo) {
    tile<MR, NV, W>(ap, x, ldc, ldk, C, K, bias, out, ldo);
}

// The tiles of MR rows on each instruction set; one row serves a convolution to one channel, which
// would otherwise compute mr.
template <int MR>
const Tiles& tiles_avx512() {
    static const Tiles t = {MR, 16, 3, {tile_avx512<MR, 16, 1>, tile_avx512<MR, 16, 2>, tile_avx512<MR, 16, 3>}};
    return t;
}

template <int MR>
const Tiles& tiles_avx2() {
    static const Tiles t = {MR, 8, 2, {tile_avx2<MR, 8, 1>, tile_avx2<MR, 8, 2>, nullptr}};
    return t;
}

template <int MR>
const Tiles& tiles_baseline() {
    static const Tiles t = {MR, 4, 2, {tile_baseline<MR, 4, 1>, tile_baseline<MR, 4, 2>, nullptr}};
    return t;
}

// The tiles for a convolution to `channels` outputs. Each output's sum runs in the same order in
// every shape, so the bits do not depend on the choice.
inline const Tiles& tiles_for_cpu(int64_t channels = 0) {
    const bool one = channels == 1;
    switch (simd_level()) {
    case SimdLevel::AVX512: return one ? tiles_avx512<1>() : tiles_avx512<8>();
    case SimdLevel::AVX2: return one ? tiles_avx2<1>() : tiles_avx2<6>();
    default: return one ? tiles_baseline<1>() : tiles_baseline<4>();
    }
}

// `rows` (at most mr) output rows over n_frames frames, ldo floats apart: a full tile writes the output
// directly, a partial one goes through `scratch` (mr * frames() floats) and only its valid part is
// stored. The bias, when there is one, is added as the rows are written.
inline void tile_strip(const Tiles& t, const float* packed, const float* x, int64_t ldc, int64_t ldk, int64_t C,
                       int64_t K, const float* bias, float* out, int64_t ldo, int64_t rows, int64_t n_frames,
                       float* scratch) {
    const int64_t nv = (n_frames + t.w - 1) / t.w;
    if (n_frames == nv * t.w && rows == t.mr) {
        t.fn[nv - 1](packed, x, ldc, ldk, C, K, bias, out, ldo);
        return;
    }
    t.fn[nv - 1](packed, x, ldc, ldk, C, K, nullptr, scratch, nv * t.w);
    for (int64_t r = 0; r < rows; ++r) {
        store_row(scratch + r * nv * t.w, bias ? bias + r : nullptr, out + r * ldo, n_frames);
    }
}

}  // namespace tensor::cpu::conv
