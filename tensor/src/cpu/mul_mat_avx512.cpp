// AVX-512 matrix-product kernels: register tiles of dot products along K, one 16-lane accumulator
// per output, weights widened in registers, Q8_0 blocks by vpdpbusd where the CPU has VNNI. Q8_0
// weights against one column stream their rows one by one instead.
// GCC 12 reports its own _mm512_undefined_* placeholders inside the intrinsics as uninitialised.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "cpu/mul_mat_kernels.h"

namespace tensor::cpu::mm {

namespace {

enum class Weight { F32, F16, BF16 };

constexpr int64_t K_BLOCK = 1024;   // values per K block: a tile's b columns stay in L1
constexpr int64_t Q_K_BLOCKS = 64;  // Q8_0 blocks per K block
constexpr int MR = 4;               // rows per tile
constexpr int NR = 6;               // columns per tile, floating-point weights
constexpr int NR_Q8 = 4;            // columns per tile, Q8_0 weights (more live registers per output)
constexpr int QK = 32;
constexpr int Q_BLOCK_BYTES = 34;
// How far one column's weight stream is prefetched ahead of its reads; shorter distances gained
// less than the hardware prefetcher gives alone, this one a little more.
constexpr ptrdiff_t Q_STREAM_AHEAD = 8192;

int64_t min64(int64_t x, int64_t y) {
    return x < y ? x : y;
}

template <Weight w>
constexpr int64_t WEIGHT_SIZE = w == Weight::F32 ? 4 : 2;

template <Weight w>
__m512 load16(const uint8_t* row, int64_t k) {
    if constexpr (w == Weight::F32) {
        return _mm512_loadu_ps(reinterpret_cast<const float*>(row) + k);
    } else {
        const __m256i h = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 2 * k));
        if constexpr (w == Weight::F16) {
            return _mm512_cvtph_ps(h);
        } else {
            return _mm512_castsi512_ps(_mm512_slli_epi32(_mm512_cvtepu16_epi32(h), 16));
        }
    }
}

template <Weight w>
__m512 load16_masked(const uint8_t* row, int64_t k, __mmask16 mask) {
    if constexpr (w == Weight::F32) {
        return _mm512_maskz_loadu_ps(mask, reinterpret_cast<const float*>(row) + k);
    } else {
        const __m256i h = _mm256_maskz_loadu_epi16(mask, row + 2 * k);
        if constexpr (w == Weight::F16) {
            return _mm512_cvtph_ps(h);
        } else {
            return _mm512_castsi512_ps(_mm512_slli_epi32(_mm512_cvtepu16_epi32(h), 16));
        }
    }
}

// Sums of four accumulators, one per lane; each lane's tree depends on its own accumulator only.
__m128 reduce4(__m512 a0, __m512 a1, __m512 a2, __m512 a3) {
    const __m512 t0 = _mm512_add_ps(_mm512_unpacklo_ps(a0, a1), _mm512_unpackhi_ps(a0, a1));
    const __m512 t1 = _mm512_add_ps(_mm512_unpacklo_ps(a2, a3), _mm512_unpackhi_ps(a2, a3));
    const __m512 u = _mm512_add_ps(_mm512_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0)),
                                   _mm512_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2)));
    const __m256 y = _mm256_add_ps(_mm512_castps512_ps256(u), _mm512_extractf32x8_ps(u, 1));
    return _mm_add_ps(_mm256_castps256_ps128(y), _mm256_extractf128_ps(y, 1));
}

// Adds (or, for the first K block, stores) the R row sums of each column into c. Inlined, so the
// accumulators go from registers to the sums without a round trip through the stack.
template <int R, int C>
[[gnu::always_inline]] inline void store_tile(__m512 (&acc)[R][C], float* c, size_t ldc, bool first) {
    const __m512 zero = _mm512_setzero_ps();
    const __mmask8 rows = static_cast<__mmask8>((1u << R) - 1);
#pragma GCC unroll 8
    for (int j = 0; j < C; ++j) {
        __m128 s = reduce4(acc[0][j], R > 1 ? acc[R > 1 ? 1 : 0][j] : zero, R > 2 ? acc[R > 2 ? 2 : 0][j] : zero,
                           R > 3 ? acc[R > 3 ? 3 : 0][j] : zero);
        float* out = c + j * ldc;
        if (!first) {
            s = _mm_add_ps(s, _mm_maskz_loadu_ps(rows, out));
        }
        _mm_mask_storeu_ps(out, rows, s);
    }
}

// Dot products of R rows with C columns over kn values from a and b on. Each row is prefetched
// `ahead` bytes beyond where it is read, when that is nonzero.
template <Weight w, int R, int C>
void tile(const uint8_t* a, size_t lda, const float* b, size_t ldb, float* c, size_t ldc, int64_t kn, bool first,
          ptrdiff_t ahead) {
    __m512 acc[R][C];
#pragma GCC unroll 8
    for (int i = 0; i < R; ++i) {
#pragma GCC unroll 8
        for (int j = 0; j < C; ++j) {
            acc[i][j] = _mm512_setzero_ps();
        }
    }
    int64_t k = 0;
    for (; k + 16 <= kn; k += 16) {
        __m512 bv[C];
#pragma GCC unroll 8
        for (int j = 0; j < C; ++j) {
            bv[j] = _mm512_loadu_ps(b + j * ldb + k);
        }
#pragma GCC unroll 8
        for (int i = 0; i < R; ++i) {
            if (ahead != 0) {
                _mm_prefetch(reinterpret_cast<const char*>(a + i * lda + k * WEIGHT_SIZE<w> + ahead), _MM_HINT_T0);
            }
            const __m512 av = load16<w>(a + i * lda, k);
#pragma GCC unroll 8
            for (int j = 0; j < C; ++j) {
                acc[i][j] = _mm512_fmadd_ps(av, bv[j], acc[i][j]);
            }
        }
    }
    if (k < kn) {
        const __mmask16 mask = static_cast<__mmask16>((1u << (kn - k)) - 1);
        __m512 bv[C];
#pragma GCC unroll 8
        for (int j = 0; j < C; ++j) {
            bv[j] = _mm512_maskz_loadu_ps(mask, b + j * ldb + k);
        }
#pragma GCC unroll 8
        for (int i = 0; i < R; ++i) {
            const __m512 av = load16_masked<w>(a + i * lda, k, mask);
#pragma GCC unroll 8
            for (int j = 0; j < C; ++j) {
                acc[i][j] = _mm512_fmadd_ps(av, bv[j], acc[i][j]);
            }
        }
    }
    store_tile<R, C>(acc, c, ldc, first);
}

using TileFn = void (*)(const uint8_t*, size_t, const float*, size_t, float*, size_t, int64_t, bool, ptrdiff_t);

template <Weight w, int R>
TileFn pick_columns(int64_t cols) {
    switch (cols) {
        case 1: return tile<w, R, 1>;
        case 2: return tile<w, R, 2>;
        case 3: return tile<w, R, 3>;
        case 4: return tile<w, R, 4>;
        case 5: return tile<w, R, 5>;
        default: return tile<w, R, 6>;
    }
}

template <Weight w>
TileFn pick_tile(int64_t rows, int64_t cols) {
    switch (rows) {
        case 1: return pick_columns<w, 1>(cols);
        case 2: return pick_columns<w, 2>(cols);
        case 3: return pick_columns<w, 3>(cols);
        default: return pick_columns<w, 4>(cols);
    }
}

// How far ahead of its reads a tile prefetches: the next row tile, the same K further on. Past the
// caller's rows only for one column, whose next rows the same thread usually takes; with more
// columns those rows are another thread's and would be fetched twice.
ptrdiff_t next_tile(int64_t m, int64_t M, int64_t N, size_t lda) {
    return m + MR < M || N == 1 ? static_cast<ptrdiff_t>(MR * lda) : 0;
}

// The same for the first column tile of the float kernels, whose last row tile fetches the next K
// block's first rows: the other column tiles run in between, so they wait in L2.
template <Weight w>
ptrdiff_t first_column_ahead(int64_t m, int64_t M, int64_t N, int64_t k0, int64_t K, size_t lda) {
    const ptrdiff_t ahead = next_tile(m, M, N, lda);
    if (ahead != 0 || k0 + K_BLOCK >= K) {
        return ahead;
    }
    return static_cast<ptrdiff_t>(K_BLOCK * WEIGHT_SIZE<w>) - static_cast<ptrdiff_t>(m * lda);
}

// A column tile's K block stays in L1 while the row tiles pass under it. Only the first column tile
// prefetches: it brings the rows' K block in, and the later ones find it in L2, where prefetches
// would only take load slots from the multiply-adds.
template <Weight w>
void gemm(int64_t M, int64_t N, int64_t K, const void* a_rows, size_t lda, const float* b, size_t ldb, float* c,
          size_t ldc) {
    const uint8_t* a = static_cast<const uint8_t*>(a_rows);
    for (int64_t k0 = 0; k0 < K; k0 += K_BLOCK) {
        const int64_t kn = min64(K_BLOCK, K - k0);
        for (int64_t n = 0; n < N; n += NR) {
            const int64_t cols = min64(NR, N - n);
            for (int64_t m = 0; m < M; m += MR) {
                const ptrdiff_t ahead = n == 0 ? first_column_ahead<w>(m, M, N, k0, K, lda) : 0;
                pick_tile<w>(min64(MR, M - m), cols)(a + m * lda + k0 * WEIGHT_SIZE<w>, lda, b + n * ldb + k0, ldb,
                                                     c + m + n * ldc, ldc, kn, k0 == 0, ahead);
            }
        }
    }
}

// --- Q8_0 ---------------------------------------------------------------------------------------

// Two weight blocks' int8 values in one register; a single block leaves the upper half zero.
__m512i load_q8_pair(const uint8_t* block, bool pair) {
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 2));
    if (!pair) {
        return _mm512_zextsi256_si512(lo);
    }
    const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + Q_BLOCK_BYTES + 2));
    return _mm512_inserti64x4(_mm512_castsi256_si512(lo), hi, 1);
}

float f16_at(const uint8_t* p) {
    uint16_t h;
    __builtin_memcpy(&h, p, sizeof(h));
    return _cvtsh_ss(h);
}

// Scales of a block pair, each across the eight lanes its block's sums occupy.
__m512 scale_pair(float lo, float hi) {
    return _mm512_insertf32x8(_mm512_set1_ps(lo), _mm256_set1_ps(hi), 1);
}

// Eight int32 partial sums per block of a (signed) times b (signed).
template <bool vnni>
__m512i block_dots(__m512i a, __m512i b, __m512i b_bias) {
    if constexpr (vnni) {
        // (a + 128)·b − 128·b: vpdpbusd wants one unsigned operand.
        return _mm512_dpbusd_epi32(b_bias, _mm512_xor_si512(a, _mm512_set1_epi8(static_cast<char>(0x80))), b);
    } else {
        const __mmask64 negative = _mm512_movepi8_mask(a);
        const __m512i b_signed = _mm512_mask_sub_epi8(b, negative, _mm512_setzero_si512(), b);
        const __m512i pairs = _mm512_maddubs_epi16(_mm512_abs_epi8(a), b_signed);
        return _mm512_madd_epi16(pairs, _mm512_set1_epi16(1));
    }
}

template <bool vnni>
__m512i bias_of(__m512i b) {
    if constexpr (vnni) {
        const __m512i zero = _mm512_setzero_si512();
        return _mm512_sub_epi32(zero, _mm512_dpbusd_epi32(zero, _mm512_set1_epi8(static_cast<char>(0x80)), b));
    } else {
        return b;
    }
}

// A block pair of a quantised column: its values, the correction vpdpbusd needs and its scales.
struct ColumnPair {
    __m512i q;
    __m512i bias;
    __m512 d;
};

template <bool vnni>
ColumnPair column_pair(const int8_t* col, int64_t K, int64_t blk, bool pair) {
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(col + blk * QK));
    const __m512i q = pair ? _mm512_loadu_si512(col + blk * QK) : _mm512_zextsi256_si512(lo);
    const float* d = reinterpret_cast<const float*>(col + K) + blk;
    return {q, bias_of<vnni>(q), scale_pair(d[0], pair ? d[1] : 0.0f)};
}

// Adds a weight block pair (values av, scales da) times a column's block pair to a row's sums.
template <bool vnni>
__m512 add_pair(__m512 acc, __m512i av, __m512 da, const ColumnPair& b) {
    const __m512 sums = _mm512_cvtepi32_ps(block_dots<vnni>(av, b.q, b.bias));
    return _mm512_fmadd_ps(sums, _mm512_mul_ps(da, b.d), acc);
}

__m512 row_scales(const uint8_t* block, bool pair) {
    return scale_pair(f16_at(block), pair ? f16_at(block + Q_BLOCK_BYTES) : 0.0f);
}

template <bool vnni, int R, int C>
void tile_q8(const uint8_t* a, size_t lda, const int8_t* bq, size_t col_bytes, int64_t K, float* c, size_t ldc,
             int64_t blk0, int64_t n_blk, ptrdiff_t ahead) {
    __m512 acc[R][C];
#pragma GCC unroll 8
    for (int i = 0; i < R; ++i) {
#pragma GCC unroll 8
        for (int j = 0; j < C; ++j) {
            acc[i][j] = _mm512_setzero_ps();
        }
    }
    const int64_t blk_end = blk0 + n_blk;
    for (int64_t blk = blk0; blk < blk_end; blk += 2) {
        const bool pair = blk + 1 < blk_end;
        ColumnPair b[C];
#pragma GCC unroll 8
        for (int j = 0; j < C; ++j) {
            b[j] = column_pair<vnni>(bq + j * col_bytes, K, blk, pair);
        }
#pragma GCC unroll 8
        for (int i = 0; i < R; ++i) {
            const uint8_t* block = a + i * lda + blk * Q_BLOCK_BYTES;
            if (ahead != 0) {
                _mm_prefetch(reinterpret_cast<const char*>(block + ahead), _MM_HINT_T0);
            }
            const __m512i av = load_q8_pair(block, pair);
            const __m512 da = row_scales(block, pair);
#pragma GCC unroll 8
            for (int j = 0; j < C; ++j) {
                acc[i][j] = add_pair<vnni>(acc[i][j], av, da, b[j]);
            }
        }
    }
    store_tile<R, C>(acc, c, ldc, blk0 == 0);
}

using TileQ8Fn = void (*)(const uint8_t*, size_t, const int8_t*, size_t, int64_t, float*, size_t, int64_t, int64_t,
                          ptrdiff_t);

template <bool vnni, int R>
TileQ8Fn pick_q8_columns(int64_t cols) {
    switch (cols) {
        case 1: return tile_q8<vnni, R, 1>;
        case 2: return tile_q8<vnni, R, 2>;
        case 3: return tile_q8<vnni, R, 3>;
        default: return tile_q8<vnni, R, 4>;
    }
}

template <bool vnni>
TileQ8Fn pick_q8_tile(int64_t rows, int64_t cols) {
    switch (rows) {
        case 1: return pick_q8_columns<vnni, 1>(cols);
        case 2: return pick_q8_columns<vnni, 2>(cols);
        case 3: return pick_q8_columns<vnni, 3>(cols);
        default: return pick_q8_columns<vnni, 4>(cols);
    }
}

// One row's sums over blocks [blk0, blk_end) of one column, lane for lane as tile_q8 forms them.
template <bool vnni>
__m512 row_sums_q8(const uint8_t* row, const int8_t* col, int64_t K, int64_t blk0, int64_t blk_end) {
    __m512 acc = _mm512_setzero_ps();
    for (int64_t blk = blk0; blk < blk_end; blk += 2) {
        const bool pair = blk + 1 < blk_end;
        const uint8_t* block = row + blk * Q_BLOCK_BYTES;
        _mm_prefetch(reinterpret_cast<const char*>(block + Q_STREAM_AHEAD), _MM_HINT_T0);
        const ColumnPair b = column_pair<vnni>(col, K, blk, pair);
        acc = add_pair<vnni>(acc, load_q8_pair(block, pair), row_scales(block, pair), b);
    }
    return acc;
}

// One column: the rows one after another, each straight through, so the weights are read as one
// sequential stream, which the memory serves much faster than the interleaved rows of a tile.
// reduce4 and the per-K-block additions give the bits tile_q8 would.
template <bool vnni>
void gemv_q8_0(int64_t M, int64_t K, const uint8_t* a, size_t lda, const int8_t* col, float* c) {
    const int64_t n_blocks = K / QK;
    for (int64_t m = 0; m < M; ++m) {
        for (int64_t blk0 = 0; blk0 < n_blocks; blk0 += Q_K_BLOCKS) {
            const __m512 acc = row_sums_q8<vnni>(a + m * lda, col, K, blk0, min64(blk0 + Q_K_BLOCKS, n_blocks));
            const float s = _mm_cvtss_f32(reduce4(acc, acc, acc, acc));
            c[m] = blk0 == 0 ? s : c[m] + s;
        }
    }
}

template <bool vnni>
void gemm_q8_0(int64_t M, int64_t N, int64_t K, const void* a, size_t lda, QuantCols b, float* c, size_t ldc) {
    const uint8_t* a_bytes = static_cast<const uint8_t*>(a);
    if (N == 1) {
        gemv_q8_0<vnni>(M, K, a_bytes, lda, b.qs, c);
        return;
    }
    const int64_t n_blocks = K / QK;
    for (int64_t blk0 = 0; blk0 < n_blocks; blk0 += Q_K_BLOCKS) {
        const int64_t n_blk = min64(Q_K_BLOCKS, n_blocks - blk0);
        for (int64_t n = 0; n < N; n += NR_Q8) {
            const int64_t cols = min64(NR_Q8, N - n);
            for (int64_t m = 0; m < M; m += MR) {
                const int64_t rows = min64(MR, M - m);
                pick_q8_tile<vnni>(rows, cols)(a_bytes + m * lda, lda, b.qs + n * b.col_bytes, b.col_bytes, K,
                                               c + m + n * ldc, ldc, blk0, n_blk, next_tile(m, M, N, lda));
            }
        }
    }
}

// Round half away from zero, exactly: truncate, then step away when the dropped part is >= 1/2.
__m512 round_half_away(__m512 v) {
    const __m512 t = _mm512_roundscale_ps(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m512 dropped = _mm512_abs_ps(_mm512_sub_ps(v, t));
    const __mmask16 up = _mm512_cmp_ps_mask(dropped, _mm512_set1_ps(0.5f), _CMP_GE_OQ);
    const __m512 one = _mm512_or_ps(_mm512_set1_ps(1.0f), _mm512_and_ps(v, _mm512_set1_ps(-0.0f)));
    return _mm512_mask_add_ps(t, up, t, one);
}

void quantize_col(const float* x, int8_t* qs, float* d, int64_t K) {
    for (int64_t i = 0; i < K / QK; ++i) {
        const __m512 x0 = _mm512_loadu_ps(x + i * QK);
        const __m512 x1 = _mm512_loadu_ps(x + i * QK + 16);
        const float amax = _mm512_reduce_max_ps(_mm512_max_ps(_mm512_abs_ps(x0), _mm512_abs_ps(x1)));
        const float scale = amax / 127.0f;
        const float inv = scale != 0.0f ? 1.0f / scale : 0.0f;
        const __m512 iv = _mm512_set1_ps(inv);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(qs + i * QK),
                         _mm512_cvtsepi32_epi8(_mm512_cvtps_epi32(round_half_away(_mm512_mul_ps(x0, iv)))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(qs + i * QK + 16),
                         _mm512_cvtsepi32_epi8(_mm512_cvtps_epi32(round_half_away(_mm512_mul_ps(x1, iv)))));
        d[i] = _cvtsh_ss(_cvtss_sh(scale, _MM_FROUND_TO_NEAREST_INT));
    }
}

constexpr Kernels AVX512 = {gemm<Weight::F32>, gemm<Weight::F16>, gemm<Weight::BF16>, gemm_q8_0<false>,
                            quantize_col};
constexpr Kernels AVX512_VNNI = {gemm<Weight::F32>, gemm<Weight::F16>, gemm<Weight::BF16>, gemm_q8_0<true>,
                                 quantize_col};

}  // namespace

const Kernels& kernels_avx512(bool vnni) {
    return vnni ? AVX512_VNNI : AVX512;
}

}  // namespace tensor::cpu::mm
