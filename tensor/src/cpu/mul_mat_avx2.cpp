// AVX2 matrix-product kernels: register tiles of dot products along K, one 8-lane accumulator per
// output, F16 widened by F16C in registers, Q8_0 blocks by maddubs with the sign trick.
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
constexpr int NR = 3;               // columns per tile, floating-point weights
constexpr int NR_Q8 = 2;            // columns per tile, Q8_0 weights
constexpr int WIDE_MR = 2;          // rows per wide tile
constexpr int WIDE_NR = 6;          // columns per wide tile
constexpr int QK = 32;
constexpr int Q_BLOCK_BYTES = 34;

int64_t min64(int64_t x, int64_t y) {
    return x < y ? x : y;
}

template <Weight w>
constexpr int64_t WEIGHT_SIZE = w == Weight::F32 ? 4 : 2;

template <Weight w>
__m256 load8(const uint8_t* row, int64_t k) {
    if constexpr (w == Weight::F32) {
        return _mm256_loadu_ps(reinterpret_cast<const float*>(row) + k);
    } else {
        const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 2 * k));
        if constexpr (w == Weight::F16) {
            return _mm256_cvtph_ps(h);
        } else {
            return _mm256_castsi256_ps(_mm256_slli_epi32(_mm256_cvtepu16_epi32(h), 16));
        }
    }
}

// The last n < 8 values, zero-padded through a local copy so nothing past the row is read.
template <Weight w>
__m256 load8_tail(const uint8_t* row, int64_t k, int64_t n) {
    alignas(32) uint8_t padded[32] = {};
    for (int64_t i = 0; i < n * WEIGHT_SIZE<w>; ++i) {
        padded[i] = row[k * WEIGHT_SIZE<w> + i];
    }
    return load8<w>(padded, 0);
}

// Sums of four accumulators, one per lane; each lane's tree depends on its own accumulator only.
__m128 reduce4(__m256 a0, __m256 a1, __m256 a2, __m256 a3) {
    const __m256 t0 = _mm256_add_ps(_mm256_unpacklo_ps(a0, a1), _mm256_unpackhi_ps(a0, a1));
    const __m256 t1 = _mm256_add_ps(_mm256_unpacklo_ps(a2, a3), _mm256_unpackhi_ps(a2, a3));
    const __m256 u = _mm256_add_ps(_mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0)),
                                   _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2)));
    return _mm_add_ps(_mm256_castps256_ps128(u), _mm256_extractf128_ps(u, 1));
}

template <int R, int C>
[[gnu::always_inline]] inline void zero_tile(__m256 (&acc)[R][C]) {
#pragma GCC unroll 8
    for (int i = 0; i < R; ++i) {
#pragma GCC unroll 8
        for (int j = 0; j < C; ++j) {
            acc[i][j] = _mm256_setzero_ps();
        }
    }
}

// Adds (or, for the first K block, stores) the R row sums of each column into c.
template <int R, int C>
void store_tile(__m256 (&acc)[R][C], float* c, size_t ldc, bool first) {
    const __m256 zero = _mm256_setzero_ps();
    const __m128i rows = _mm_setr_epi32(-1, R > 1 ? -1 : 0, R > 2 ? -1 : 0, R > 3 ? -1 : 0);
#pragma GCC unroll 8
    for (int j = 0; j < C; ++j) {
        __m128 s = reduce4(acc[0][j], R > 1 ? acc[R > 1 ? 1 : 0][j] : zero, R > 2 ? acc[R > 2 ? 2 : 0][j] : zero,
                           R > 3 ? acc[R > 3 ? 3 : 0][j] : zero);
        float* out = c + j * ldc;
        if (!first) {
            s = _mm_add_ps(s, _mm_maskload_ps(out, rows));
        }
        _mm_maskstore_ps(out, rows, s);
    }
}

// Dot products of R rows with C columns over kn values from a and b on. Each row is prefetched
// `ahead` bytes beyond where it is read, when that is nonzero.
template <Weight w, int R, int C>
void tile(const uint8_t* a, size_t lda, const float* b, size_t ldb, float* c, size_t ldc, int64_t kn, bool first,
          ptrdiff_t ahead) {
    __m256 acc[R][C];
    zero_tile(acc);
    int64_t k = 0;
    for (; k + 8 <= kn; k += 8) {
        __m256 bv[C];
#pragma GCC unroll 8
        for (int j = 0; j < C; ++j) {
            bv[j] = _mm256_loadu_ps(b + j * ldb + k);
        }
#pragma GCC unroll 8
        for (int i = 0; i < R; ++i) {
            if (ahead != 0) {
                _mm_prefetch(reinterpret_cast<const char*>(a + i * lda + k * WEIGHT_SIZE<w> + ahead), _MM_HINT_T0);
            }
            const __m256 av = load8<w>(a + i * lda, k);
#pragma GCC unroll 8
            for (int j = 0; j < C; ++j) {
                acc[i][j] = _mm256_fmadd_ps(av, bv[j], acc[i][j]);
            }
        }
    }
    if (k < kn) {
        __m256 bv[C];
#pragma GCC unroll 8
        for (int j = 0; j < C; ++j) {
            bv[j] = load8_tail<Weight::F32>(reinterpret_cast<const uint8_t*>(b + j * ldb), k, kn - k);
        }
#pragma GCC unroll 8
        for (int i = 0; i < R; ++i) {
            const __m256 av = load8_tail<w>(a + i * lda, k, kn - k);
#pragma GCC unroll 8
            for (int j = 0; j < C; ++j) {
                acc[i][j] = _mm256_fmadd_ps(av, bv[j], acc[i][j]);
            }
        }
    }
    store_tile<R, C>(acc, c, ldc, first);
}

// The same for wide tiles of few rows: each row's weights load once for C columns, and each column
// once for the R rows (held apart from the multiply-adds, which would otherwise each load it again).
template <Weight w, int R, int C>
void wide_tile(const uint8_t* a, size_t lda, const float* b, size_t ldb, float* c, size_t ldc, int64_t kn, bool first,
               ptrdiff_t ahead) {
    __m256 acc[R][C];
    zero_tile(acc);
    const auto step = [&](int64_t k, int64_t n) {
        __m256 av[R];
#pragma GCC unroll 4
        for (int i = 0; i < R; ++i) {
            if (ahead != 0 && n == 8) {
                _mm_prefetch(reinterpret_cast<const char*>(a + i * lda + k * WEIGHT_SIZE<w> + ahead), _MM_HINT_T0);
            }
            av[i] = n == 8 ? load8<w>(a + i * lda, k) : load8_tail<w>(a + i * lda, k, n);
        }
#pragma GCC unroll 8
        for (int j = 0; j < C; ++j) {
            __m256 bv = n == 8 ? _mm256_loadu_ps(b + j * ldb + k)
                               : load8_tail<Weight::F32>(reinterpret_cast<const uint8_t*>(b + j * ldb), k, n);
            __asm__("" : "+x"(bv));
#pragma GCC unroll 4
            for (int i = 0; i < R; ++i) {
                acc[i][j] = _mm256_fmadd_ps(av[i], bv, acc[i][j]);
            }
        }
    };
    int64_t k = 0;
    for (; k + 8 <= kn; k += 8) step(k, 8);
    if (k < kn) step(k, kn - k);
    store_tile<R, C>(acc, c, ldc, first);
}

using TileFn = void (*)(const uint8_t*, size_t, const float*, size_t, float*, size_t, int64_t, bool, ptrdiff_t);

template <Weight w, int R>
TileFn pick_columns(int64_t cols) {
    switch (cols) {
        case 1: return tile<w, R, 1>;
        case 2: return tile<w, R, 2>;
        default: return tile<w, R, 3>;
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

template <Weight w, int R>
TileFn pick_wide_columns(int64_t cols) {
    switch (cols) {
        case 1: return wide_tile<w, R, 1>;
        case 2: return wide_tile<w, R, 2>;
        case 3: return wide_tile<w, R, 3>;
        case 4: return wide_tile<w, R, 4>;
        case 5: return wide_tile<w, R, 5>;
        default: return wide_tile<w, R, WIDE_NR>;
    }
}

// As gemm below with wide tiles, for F32 weights against more columns than a narrow tile has: a
// row chunk's K block stays in L2 across the column tiles, and with six columns a tile it crosses
// into L1 half as often. F16 weights stream from memory, where the narrow tiles are as fast.
template <Weight w>
void gemm_wide(int64_t M, int64_t N, int64_t K, const uint8_t* a, size_t lda, const float* b, size_t ldb, float* c,
               size_t ldc) {
    for (int64_t k0 = 0; k0 < K; k0 += K_BLOCK) {
        for (int64_t n = 0; n < N; n += WIDE_NR) {
            const int64_t cols = min64(WIDE_NR, N - n);
            for (int64_t m = 0; m < M; m += WIDE_MR) {
                const TileFn fn =
                    M - m >= WIDE_MR ? pick_wide_columns<w, WIDE_MR>(cols) : pick_wide_columns<w, 1>(cols);
                const ptrdiff_t ahead = n == 0 && m + WIDE_MR < M ? static_cast<ptrdiff_t>(WIDE_MR * lda) : 0;
                fn(a + m * lda + k0 * WEIGHT_SIZE<w>, lda, b + n * ldb + k0, ldb, c + m + n * ldc, ldc,
                   min64(K_BLOCK, K - k0), k0 == 0, ahead);
            }
        }
    }
}

// A column tile's K block stays in L1 while the row tiles pass under it. The columns split into
// tiles as even as NR allows: a last tile of one column would widen each weight for one product.
// Only the first column tile prefetches: it brings the rows' K block in, and the later ones find it
// in L2, where prefetches would only take load slots from the multiply-adds.
template <Weight w>
void gemm(int64_t M, int64_t N, int64_t K, const void* a, size_t lda, const float* b, size_t ldb, float* c,
          size_t ldc) {
    const uint8_t* a_bytes = static_cast<const uint8_t*>(a);
    if constexpr (w == Weight::F32) {
        if (N > NR) return gemm_wide<w>(M, N, K, a_bytes, lda, b, ldb, c, ldc);
    }
    const int64_t col_tiles = (N + NR - 1) / NR;
    const auto run = [&](int64_t m, int64_t n, int64_t cols, int64_t k0) {
        pick_tile<w>(min64(MR, M - m), cols)(a_bytes + m * lda + k0 * WEIGHT_SIZE<w>, lda, b + n * ldb + k0, ldb,
                                             c + m + n * ldc, ldc, min64(K_BLOCK, K - k0), k0 == 0,
                                             n == 0 ? next_tile(m, M, N, lda) : 0);
    };
    for (int64_t k0 = 0; k0 < K; k0 += K_BLOCK) {
        for (int64_t t = 0, n = 0; t < col_tiles; ++t) {
            const int64_t cols = (N - n) / (col_tiles - t) + ((N - n) % (col_tiles - t) != 0 ? 1 : 0);
            for (int64_t m = 0; m < M; m += MR) {
                run(m, n, cols, k0);
            }
            n += cols;
        }
    }
}

// --- Q8_0 ---------------------------------------------------------------------------------------

float f16_at(const uint8_t* p) {
    uint16_t h;
    __builtin_memcpy(&h, p, sizeof(h));
    return _cvtsh_ss(h);
}

template <int R, int C>
void tile_q8(const uint8_t* a, size_t lda, const int8_t* bq, size_t col_bytes, int64_t K, float* c, size_t ldc,
             int64_t blk0, int64_t n_blk, ptrdiff_t ahead) {
    __m256 acc[R][C];
    zero_tile(acc);
    const __m256i ones = _mm256_set1_epi16(1);
    for (int64_t blk = blk0; blk < blk0 + n_blk; ++blk) {
        __m256i bv[C];
        float db[C];
#pragma GCC unroll 8
        for (int j = 0; j < C; ++j) {
            const int8_t* col = bq + j * col_bytes;
            bv[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(col + blk * QK));
            db[j] = reinterpret_cast<const float*>(col + K)[blk];
        }
#pragma GCC unroll 8
        for (int i = 0; i < R; ++i) {
            const uint8_t* block = a + i * lda + blk * Q_BLOCK_BYTES;
            if (ahead != 0) {
                _mm_prefetch(reinterpret_cast<const char*>(block + ahead), _MM_HINT_T0);
            }
            const __m256i av = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 2));
            const __m256i a_abs = _mm256_sign_epi8(av, av);
            const float da = f16_at(block);
#pragma GCC unroll 8
            for (int j = 0; j < C; ++j) {
                // |a|·(b with a's sign): maddubs wants its first operand unsigned.
                const __m256i pairs = _mm256_maddubs_epi16(a_abs, _mm256_sign_epi8(bv[j], av));
                const __m256 sums = _mm256_cvtepi32_ps(_mm256_madd_epi16(pairs, ones));
                acc[i][j] = _mm256_fmadd_ps(sums, _mm256_set1_ps(da * db[j]), acc[i][j]);
            }
        }
    }
    store_tile<R, C>(acc, c, ldc, blk0 == 0);
}

using TileQ8Fn = void (*)(const uint8_t*, size_t, const int8_t*, size_t, int64_t, float*, size_t, int64_t, int64_t,
                          ptrdiff_t);

template <int R>
TileQ8Fn pick_q8_columns(int64_t cols) {
    return cols == 1 ? tile_q8<R, 1> : tile_q8<R, 2>;
}

TileQ8Fn pick_q8_tile(int64_t rows, int64_t cols) {
    switch (rows) {
        case 1: return pick_q8_columns<1>(cols);
        case 2: return pick_q8_columns<2>(cols);
        case 3: return pick_q8_columns<3>(cols);
        default: return pick_q8_columns<4>(cols);
    }
}

void gemm_q8_0(int64_t M, int64_t N, int64_t K, const void* a, size_t lda, QuantCols b, float* c, size_t ldc) {
    const uint8_t* a_bytes = static_cast<const uint8_t*>(a);
    const int64_t n_blocks = K / QK;
    const auto run = [&](int64_t m, int64_t n, int64_t blk0) {
        const TileQ8Fn fn = pick_q8_tile(min64(MR, M - m), min64(NR_Q8, N - n));
        fn(a_bytes + m * lda, lda, b.qs + n * b.col_bytes, b.col_bytes, K, c + m + n * ldc, ldc, blk0,
           min64(Q_K_BLOCKS, n_blocks - blk0), next_tile(m, M, N, lda));
    };
    for (int64_t blk0 = 0; blk0 < n_blocks; blk0 += Q_K_BLOCKS) {
        for (int64_t n = 0; n < N; n += NR_Q8) {
            for (int64_t m = 0; m < M; m += MR) {
                run(m, n, blk0);
            }
        }
    }
}

// Round half away from zero, exactly: truncate, then step away when the dropped part is >= 1/2.
__m256 round_half_away(__m256 v) {
    const __m256 sign = _mm256_and_ps(v, _mm256_set1_ps(-0.0f));
    const __m256 t = _mm256_round_ps(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m256 dropped = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), _mm256_sub_ps(v, t));
    const __m256 up = _mm256_cmp_ps(dropped, _mm256_set1_ps(0.5f), _CMP_GE_OQ);
    return _mm256_add_ps(t, _mm256_and_ps(up, _mm256_or_ps(_mm256_set1_ps(1.0f), sign)));
}

void quantize_col(const float* x, int8_t* qs, float* d, int64_t K) {
    const __m256 abs_mask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    for (int64_t i = 0; i < K / QK; ++i) {
        __m256 v[4];
        __m256 m = _mm256_setzero_ps();
        for (int p = 0; p < 4; ++p) {
            v[p] = _mm256_loadu_ps(x + i * QK + 8 * p);
            m = _mm256_max_ps(m, _mm256_and_ps(v[p], abs_mask));
        }
        __m128 h = _mm_max_ps(_mm256_castps256_ps128(m), _mm256_extractf128_ps(m, 1));
        h = _mm_max_ps(h, _mm_movehl_ps(h, h));
        h = _mm_max_ss(h, _mm_movehdup_ps(h));
        const float scale = _mm_cvtss_f32(h) / 127.0f;
        const __m256 inv = _mm256_set1_ps(scale != 0.0f ? 1.0f / scale : 0.0f);
        alignas(32) int32_t q[QK];
        for (int p = 0; p < 4; ++p) {
            const __m256i qi = _mm256_cvtps_epi32(round_half_away(_mm256_mul_ps(v[p], inv)));
            _mm256_store_si256(reinterpret_cast<__m256i*>(q + 8 * p), qi);
        }
        for (int j = 0; j < QK; ++j) {
            qs[i * QK + j] = static_cast<int8_t>(q[j]);
        }
        d[i] = _cvtsh_ss(_cvtss_sh(scale, _MM_FROUND_TO_NEAREST_INT));
    }
}

constexpr Kernels AVX2 = {gemm<Weight::F32>, gemm<Weight::F16>, gemm<Weight::BF16>, gemm_q8_0, quantize_col};

}  // namespace

const Kernels& kernels_avx2() {
    return AVX2;
}

}  // namespace tensor::cpu::mm
