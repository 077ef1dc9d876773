// The data movement of the transposed 1-D convolution, portable and AVX-512: kernel taps into the
// tiles' packed order, and the phases' tiles interleaved into output rows. Both only move values and
// add a bias once, so every path gives the same bits.
#pragma once

#include <immintrin.h>

#include <algorithm>
#include <cstdint>

#include "cpu/conv_tile.h"

namespace tensor::cpu::convt {

// Where the taps of one input channel go: tap k = p + m*s0 of row r lands at
// dst[p*phase_stride + m*mr + r], and the taps from K to s0*M are zero.
struct TapLayout {
    int64_t K, s0, M, mr, phase_stride;
};

// Scatters run[r*K + k] (r < mr, k < K) to its taps.
inline void scatter_taps(const float* run, const TapLayout& l, float* dst) {
    for (int64_t p = 0; p < l.s0; ++p) {
        float* d = dst + p * l.phase_stride;
        for (int64_t m = 0, k = p; m < l.M; ++m, k += l.s0, d += l.mr) {
            for (int64_t r = 0; r < l.mr; ++r) d[r] = k < l.K ? run[r * l.K + k] : 0.0f;
        }
    }
}

// c[j] = column j of the 8x8 block at x, whose rows lie ld floats apart.
[[gnu::target("avx2")]] inline void transpose8x8(const float* x, int64_t ld, __m256 c[8]) {
    __m256 t[8], u[8];
    for (int i = 0; i < 4; ++i) {
        const __m256 a = _mm256_loadu_ps(x + 2 * i * ld), b = _mm256_loadu_ps(x + (2 * i + 1) * ld);
        t[2 * i] = _mm256_unpacklo_ps(a, b);
        t[2 * i + 1] = _mm256_unpackhi_ps(a, b);
    }
    for (int h = 0; h < 2; ++h) {
        for (int i = 0; i < 2; ++i) {
            u[4 * h + 2 * i] = _mm256_shuffle_ps(t[4 * h + i], t[4 * h + i + 2], 0x44);
            u[4 * h + 2 * i + 1] = _mm256_shuffle_ps(t[4 * h + i], t[4 * h + i + 2], 0xEE);
        }
    }
    for (int j = 0; j < 4; ++j) {
        c[j] = _mm256_permute2f128_ps(u[j], u[j + 4], 0x20);
        c[j + 4] = _mm256_permute2f128_ps(u[j], u[j + 4], 0x31);
    }
}

// scatter_taps for mr = 8, a block of eight taps at a time: run holds 8*K + 8 floats.
[[gnu::target("avx2")]] inline void scatter_taps8(const float* run, const TapLayout& l, float* dst) {
    int64_t p = 0, m = 0;
    for (int64_t k0 = 0; k0 < l.K; k0 += 8) {
        __m256 c[8];
        transpose8x8(run + k0, l.K, c);
        for (int j = 0; j < 8 && k0 + j < l.K; ++j) {
            _mm256_storeu_ps(dst + p * l.phase_stride + m * 8, c[j]);
            if (++p == l.s0) p = 0, ++m;
        }
    }
    for (; m < l.M; p = 0, ++m) {
        for (; p < l.s0; ++p) _mm256_storeu_ps(dst + p * l.phase_stride + m * 8, _mm256_setzero_ps());
    }
}

// The rows of one output block: dst[r*ldo + u] = tiles[((u % s0)*mr + r)*ld + u / s0] (+ bias[r]) for
// r < rows, u < n, where the tile rows hold ld floats.
struct PhaseRows {
    const float* tiles;
    int64_t mr, ld, s0, rows, n;
    const float* bias;
    float* dst;
    int64_t ldo;
};

inline void interleave(const PhaseRows& x) {
    for (int64_t r = 0; r < x.rows; ++r) {
        const float b = x.bias ? x.bias[r] : 0.0f;
        float* dst = x.dst + r * x.ldo;
        for (int64_t p = 0; p < x.s0; ++p) {
            const float* src = x.tiles + (p * x.mr + r) * x.ld;
            if (x.bias) {
                for (int64_t j = 0, u = p; u < x.n; ++j, u += x.s0) dst[u] = src[j] + b;
            } else {
                for (int64_t j = 0, u = p; u < x.n; ++j, u += x.s0) dst[u] = src[j];
            }
        }
    }
}

[[gnu::target("avx512f")]] inline __mmask16 first_lanes(int64_t n) {
    return n >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << std::max<int64_t>(n, 0)) - 1);
}

// Two phases: each pair of tile vectors (ld a multiple of 16) interleaves into two output vectors.
[[gnu::target("avx512f")]] inline void interleave2_avx512(const PhaseRows& x) {
    const __m512i lo = _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    const __m512i hi = _mm512_add_epi32(lo, _mm512_set1_epi32(8));
    for (int64_t r = 0; r < x.rows; ++r) {
        const __m512 b = _mm512_set1_ps(x.bias ? x.bias[r] : 0.0f);
        const float* even = x.tiles + r * x.ld;
        const float* odd = even + x.mr * x.ld;
        float* dst = x.dst + r * x.ldo;
        for (int64_t u = 0; u < x.n; u += 32) {
            const __m512 e = _mm512_loadu_ps(even + u / 2), o = _mm512_loadu_ps(odd + u / 2);
            __m512 y0 = _mm512_permutex2var_ps(e, lo, o), y1 = _mm512_permutex2var_ps(e, hi, o);
            if (x.bias) y0 = _mm512_add_ps(y0, b), y1 = _mm512_add_ps(y1, b);
            _mm512_mask_storeu_ps(dst + u, first_lanes(x.n - u), y0);
            _mm512_mask_storeu_ps(dst + u + 16, first_lanes(x.n - u - 16), y1);
        }
    }
}

// Up to 16 phases: output vector c of each block of 16*s0 frames gathers lanes q = 16c + l from
// phase q % s0, frame q / s0 of the block.
[[gnu::target("avx512f")]] inline void interleave_gather_avx512(const PhaseRows& x) {
    __m512i idx[16];
    for (int64_t c = 0; c < x.s0; ++c) {
        alignas(64) int32_t lanes[16];
        for (int l = 0; l < 16; ++l) {
            const int64_t q = 16 * c + l;
            lanes[l] = int32_t(q % x.s0 * x.mr * x.ld + q / x.s0);
        }
        idx[c] = _mm512_load_si512(lanes);
    }
    for (int64_t r = 0; r < x.rows; ++r) {
        const __m512 b = _mm512_set1_ps(x.bias ? x.bias[r] : 0.0f);
        float* dst = x.dst + r * x.ldo;
        for (int64_t u0 = 0, j = 0; u0 < x.n; u0 += 16 * x.s0, j += 16) {
            const float* src = x.tiles + r * x.ld + j;
            for (int64_t c = 0; c < x.s0; ++c) {
                const __mmask16 mask = first_lanes(x.n - u0 - 16 * c);
                __m512 y = _mm512_mask_i32gather_ps(_mm512_setzero_ps(), mask, idx[c], src, 4);
                if (x.bias) y = _mm512_add_ps(y, b);
                _mm512_mask_storeu_ps(dst + u0 + 16 * c, mask, y);
            }
        }
    }
}

// interleave on the widest path the instruction set has for s0.
inline void interleave_rows(const PhaseRows& x, bool avx512) {
    if (x.s0 == 1) {
        for (int64_t r = 0; r < x.rows; ++r) {
            conv::store_row(x.tiles + r * x.ld, x.bias ? x.bias + r : nullptr, x.dst + r * x.ldo, x.n);
        }
    } else if (avx512 && x.s0 == 2) {
        interleave2_avx512(x);
    } else if (avx512 && x.s0 <= 16) {
        interleave_gather_avx512(x);
    } else {
        interleave(x);
    }
}

}  // namespace tensor::cpu::convt
