// Forward computations of the 1-D convolutions: im2col, depthwise and transposed.
//
// Work is split into items whose boundaries depend only on the shapes, and every output belongs to
// exactly one item, so each value is computed by the same instructions whatever the thread count.
#include <algorithm>
#include <cstring>
#include <vector>

#include "context.h"
#include "cpu/compute.h"
#include "cpu/cpu_features.h"
#include "cpu/thread_pool.h"

namespace tensor::cpu {
namespace {

// W lanes of F32; a member typedef keeps the width dependent inside templates.
template <int W>
struct Lanes {
    typedef float type __attribute__((vector_size(W * sizeof(float))));
};

bool is_weight_type(Type type) { return type == Type::F32 || type == Type::F16 || type == Type::BF16; }

float load_f32(Type type, const char* p) {
    switch (type) {
    case Type::F16: {
        fp16_t h;
        std::memcpy(&h, p, sizeof(h));
        return fp16_to_fp32(h);
    }
    case Type::BF16: {
        bf16_t h;
        std::memcpy(&h, p, sizeof(h));
        return bf16_to_fp32(h);
    }
    default: {
        float f;
        std::memcpy(&f, p, sizeof(f));
        return f;
    }
    }
}

// The rows (along ne1) of an F32 tensor with ne2 = ne3 = 1, copied to contiguous memory only when
// their elements are strided.
struct F32Rows {
    const char* base = nullptr;
    size_t stride = 0;  // bytes between rows, a multiple of sizeof(float)
    std::vector<float> copy;

    const float* row(int64_t i) const { return reinterpret_cast<const float*>(base + i * stride); }
};

F32Rows f32_rows(const Tensor* t) {
    F32Rows rows;
    if (t->nb[0] == sizeof(float)) {
        rows.base = static_cast<const char*>(t->data);
        rows.stride = t->nb[1];
        return rows;
    }
    rows.copy.resize(static_cast<size_t>(t->ne[0] * t->ne[1]));
    for (int64_t i = 0; i < t->ne[1]; ++i) {
        const char* src = static_cast<const char*>(t->data) + i * t->nb[1];
        for (int64_t j = 0; j < t->ne[0]; ++j) std::memcpy(&rows.copy[i * t->ne[0] + j], src + j * t->nb[0], 4);
    }
    rows.base = reinterpret_cast<const char*>(rows.copy.data());
    rows.stride = static_cast<size_t>(t->ne[0]) * sizeof(float);
    return rows;
}

// Items per chunk so that a chunk carries at least ~32k multiply-adds: tiny ops stay on one thread.
int64_t grain_for(int64_t work_per_item) { return std::max<int64_t>(1, 32768 / std::max<int64_t>(1, work_per_item)); }

// --- im2col -------------------------------------------------------------------------------------

bool im2col_f32(const ComputeParams& params, Tensor* dst) {
    const Tensor* a = dst->src[0];
    const Tensor* b = dst->src[1];
    const int64_t s0 = get_op_param<int32_t>(dst, 0);
    const int64_t p0 = get_op_param<int32_t>(dst, 2);
    const int64_t d0 = get_op_param<int32_t>(dst, 4);
    const int64_t K = a->ne[0], C = a->ne[1], T = b->ne[0];
    const int64_t T_out = dst->ne[1];
    const int64_t width = K * C;

    auto rows = [&](int64_t begin, int64_t end) {
        std::vector<float> buf(static_cast<size_t>(width));
        for (int64_t r = begin; r < end; ++r) {
            const int64_t t = r % T_out, n = r / T_out;
            for (int64_t c = 0; c < C; ++c) {
                const char* src = static_cast<const char*>(b->data) + c * b->nb[1] + n * b->nb[2];
                for (int64_t k = 0; k < K; ++k) {
                    const int64_t idx = t * s0 + k * d0 - p0;
                    float v = 0.0f;
                    if (idx >= 0 && idx < T) std::memcpy(&v, src + idx * b->nb[0], sizeof(v));
                    buf[k + c * K] = v;
                }
            }
            char* out = static_cast<char*>(dst->data) + t * dst->nb[1] + n * dst->nb[2];
            if (dst->type == Type::F16) {
                fp32_to_fp16_row(buf.data(), reinterpret_cast<fp16_t*>(out), width);
            } else {
                std::memcpy(out, buf.data(), static_cast<size_t>(width) * sizeof(float));
            }
        }
    };
    ThreadPool::instance().parallel_for(T_out * dst->ne[2], grain_for(width), params.n_threads, rows);
    return true;
}

// --- depthwise ----------------------------------------------------------------------------------

constexpr int64_t DW_BLOCK = 4096;  // outputs of one channel per work item

// out[j] = sum_k w[k] * x[j + k*d0] for n outputs whose taps are all in range, W lanes at a time
// with the sums in registers. The scalar tail repeats the vector lanes' operations exactly.
template <int W>
[[gnu::always_inline]] inline void dw_taps(const float* __restrict x, const float* __restrict w, int64_t K, int64_t d0,
                                           float* __restrict out, int64_t n) {
    using V = typename Lanes<W>::type;
    constexpr int NV = 4;
    int64_t j = 0;
    for (; j + NV * W <= n; j += NV * W) {
        V acc[NV], xv;
#pragma GCC unroll 4
        for (int v = 0; v < NV; ++v) {
            std::memcpy(&xv, x + j + v * W, sizeof(V));
            acc[v] = w[0] * xv;
        }
        for (int64_t k = 1; k < K; ++k) {
            const float wk = w[k];
#pragma GCC unroll 4
            for (int v = 0; v < NV; ++v) {
                std::memcpy(&xv, x + k * d0 + j + v * W, sizeof(V));
                acc[v] += wk * xv;
            }
        }
        std::memcpy(out + j, acc, sizeof(acc));
    }
    for (; j < n; ++j) {
        float acc = w[0] * x[j];
        for (int64_t k = 1; k < K; ++k) acc += w[k] * x[k * d0 + j];
        out[j] = acc;
    }
}

[[gnu::target("avx512f,avx512vl,fma")]] void dw_taps_avx512(const float* x, const float* w, int64_t K, int64_t d0,
                                                           float* out, int64_t n) {
    dw_taps<16>(x, w, K, d0, out, n);
}

[[gnu::target("avx2,fma")]] void dw_taps_avx2(const float* x, const float* w, int64_t K, int64_t d0, float* out,
                                             int64_t n) {
    dw_taps<8>(x, w, K, d0, out, n);
}

void dw_taps_baseline(const float* x, const float* w, int64_t K, int64_t d0, float* out, int64_t n) {
    dw_taps<4>(x, w, K, d0, out, n);
}

using DwTapsFn = void (*)(const float*, const float*, int64_t, int64_t, float*, int64_t);

DwTapsFn dw_taps_for_cpu() {
    switch (simd_level()) {
    case SimdLevel::AVX512: return dw_taps_avx512;
    case SimdLevel::AVX2: return dw_taps_avx2;
    default: return dw_taps_baseline;
    }
}

struct DwShape {
    int64_t T, K, s0, p0, d0;
    int64_t lo, hi;  // outputs [lo, hi) have every tap in range (stride 1 only)
};

// One output whose taps may fall outside [0, T); those count as zeros.
float dw_edge(const float* x, const float* w, const DwShape& s, int64_t t) {
    float acc = 0.0f;
    for (int64_t k = 0; k < s.K; ++k) {
        const int64_t idx = t * s.s0 + k * s.d0 - s.p0;
        if (idx >= 0 && idx < s.T) acc += w[k] * x[idx];
    }
    return acc;
}

void dw_range(const float* x, const float* w, const DwShape& s, DwTapsFn taps, float* out, int64_t tb, int64_t te) {
    const int64_t lo = std::clamp(s.lo, tb, te), hi = std::clamp(s.hi, lo, te);
    for (int64_t t = tb; t < lo; ++t) out[t] = dw_edge(x, w, s, t);
    if (hi > lo) taps(x + lo - s.p0, w, s.K, s.d0, out + lo, hi - lo);
    for (int64_t t = hi; t < te; ++t) out[t] = dw_edge(x, w, s, t);
}

bool conv_1d_dw(const ComputeParams& params, Tensor* dst) {
    const Tensor* a = dst->src[0];
    const F32Rows b = f32_rows(dst->src[1]);
    DwShape s{};
    s.s0 = get_op_param<int32_t>(dst, 0);
    s.p0 = get_op_param<int32_t>(dst, 1);
    s.d0 = get_op_param<int32_t>(dst, 2);
    s.T = dst->src[1]->ne[0];
    s.K = a->ne[0];
    const int64_t T_out = dst->ne[0], C = dst->ne[1];
    s.lo = s.s0 == 1 ? s.p0 : T_out;
    s.hi = s.s0 == 1 ? s.T - (s.K - 1) * s.d0 + s.p0 : T_out;

    const int64_t n_blocks = (T_out + DW_BLOCK - 1) / DW_BLOCK;
    const DwTapsFn taps = dw_taps_for_cpu();
    auto items = [&](int64_t begin, int64_t end) {
        std::vector<float> w(static_cast<size_t>(s.K));
        for (int64_t item = begin; item < end; ++item) {
            const int64_t c = item / n_blocks, blk = item % n_blocks;
            for (int64_t k = 0; k < s.K; ++k) {
                w[k] = load_f32(a->type, static_cast<const char*>(a->data) + k * a->nb[0] + c * a->nb[2]);
            }
            float* out = reinterpret_cast<float*>(static_cast<char*>(dst->data) + c * dst->nb[1]);
            const int64_t tb = blk * DW_BLOCK;
            dw_range(b.row(c), w.data(), s, taps, out, tb, std::min(T_out, tb + DW_BLOCK));
        }
    };
    const int64_t per_item = std::min(T_out, DW_BLOCK) * s.K;
    ThreadPool::instance().parallel_for(C * n_blocks, grain_for(per_item), params.n_threads, items);
    return true;
}

// --- transposed ---------------------------------------------------------------------------------
//
// Each kernel tap k is a GEMM y_k[t, o] = sum_i a[k, o, i] * b[t, i] scattered to out[t*s0 + k, o].
// Items own MR output channels by a block of output times, and add the taps in ascending order.

constexpr int64_t TR_BLOCK = 256;  // input frames per output-time block

// An MR x NV*W tile: tile[r][j] = sum_i ap[i][r] * b[i*ldb + j], i in [0, n).
template <int MR, int NV, int W>
[[gnu::always_inline]] inline void gemm_tile(const float* __restrict ap, const float* __restrict b, int64_t ldb,
                                             int64_t n, float* __restrict tile) {
    using V = typename Lanes<W>::type;
    V acc[MR][NV] = {};
    for (int64_t i = 0; i < n; ++i) {
        V bv[NV];
#pragma GCC unroll 4
        for (int v = 0; v < NV; ++v) std::memcpy(&bv[v], b + i * ldb + v * W, sizeof(V));
#pragma GCC unroll 16
        for (int r = 0; r < MR; ++r) {
            const float x = ap[i * MR + r];
#pragma GCC unroll 4
            for (int v = 0; v < NV; ++v) acc[r][v] += x * bv[v];
        }
    }
    std::memcpy(tile, acc, sizeof(acc));
}

using TileFn = void (*)(const float*, const float*, int64_t, int64_t, float*);

[[gnu::target("avx512f,avx512vl,fma")]] void tile_avx512(const float* ap, const float* b, int64_t ldb, int64_t n,
                                                        float* tile) {
    gemm_tile<8, 2, 16>(ap, b, ldb, n, tile);
}

[[gnu::target("avx2,fma")]] void tile_avx2(const float* ap, const float* b, int64_t ldb, int64_t n, float* tile) {
    gemm_tile<6, 2, 8>(ap, b, ldb, n, tile);
}

void tile_baseline(const float* ap, const float* b, int64_t ldb, int64_t n, float* tile) {
    gemm_tile<4, 2, 4>(ap, b, ldb, n, tile);
}

struct TransposeJob {
    const Tensor* a;
    const F32Rows* b;
    int64_t T, C_in, C_out, K, s0, U;
    float* out;  // [U, C_out], contiguous
    int64_t n_ublocks;
};

// packed[(k*C_in + i)*MR + r] = a[k, o0 + r, i], zero past the last channel. The K taps of the MR
// channels for one input channel are one run of a contiguous kernel, converted as a whole.
template <int MR>
void pack_weights(const TransposeJob& job, int64_t o0, std::vector<float>& packed, std::vector<float>& run) {
    const Tensor* a = job.a;
    const int64_t n_rows = std::min<int64_t>(MR, job.C_out - o0);
    const bool runs = a->nb[0] == type_size(a->type) && a->nb[1] == size_t(job.K) * a->nb[0];
    for (int64_t i = 0; i < job.C_in; ++i) {
        const char* src = static_cast<const char*>(a->data) + o0 * a->nb[1] + i * a->nb[2];
        if (runs && a->type == Type::F16) {
            fp16_to_fp32_row(reinterpret_cast<const fp16_t*>(src), run.data(), n_rows * job.K);
        } else if (runs && a->type == Type::F32) {
            std::memcpy(run.data(), src, size_t(n_rows * job.K) * sizeof(float));
        } else {
            for (int64_t r = 0; r < n_rows; ++r) {
                for (int64_t k = 0; k < job.K; ++k) {
                    run[r * job.K + k] = load_f32(a->type, src + r * a->nb[1] + k * a->nb[0]);
                }
            }
        }
        for (int64_t k = 0; k < job.K; ++k) {
            float* dst = packed.data() + (k * job.C_in + i) * MR;
            for (int64_t r = 0; r < MR; ++r) dst[r] = r < n_rows ? run[r * job.K + k] : 0.0f;
        }
    }
}

template <int MR, int NW>
struct TransposeScratch {
    std::vector<float> packed;
    std::vector<float> tail;  // the last columns of b, zero-padded to a full tile
    float tile[MR * NW];
};

// Adds tap k's contribution for input frames [t_lo, t_hi) to MR channels starting at o0.
template <int MR, int NW>
void transpose_tap(const TransposeJob& job, TileFn tile_fn, TransposeScratch<MR, NW>& sc, int64_t o0, int64_t k,
                   int64_t t_lo, int64_t t_hi) {
    const int64_t n_rows = std::min<int64_t>(MR, job.C_out - o0);
    const float* ap = sc.packed.data() + k * job.C_in * MR;
    for (int64_t t = t_lo; t < t_hi; t += NW) {
        const int64_t n = std::min<int64_t>(NW, t_hi - t);
        const float* src = job.b->row(0) + t;
        int64_t ldb = static_cast<int64_t>(job.b->stride / sizeof(float));
        if (t + NW > job.T) {
            std::fill(sc.tail.begin(), sc.tail.end(), 0.0f);
            for (int64_t i = 0; i < job.C_in; ++i) std::copy_n(job.b->row(i) + t, job.T - t, &sc.tail[i * NW]);
            src = sc.tail.data();
            ldb = NW;
        }
        tile_fn(ap, src, ldb, job.C_in, sc.tile);
        for (int64_t r = 0; r < n_rows; ++r) {
            float* out = job.out + (o0 + r) * job.U + t * job.s0 + k;
            for (int64_t j = 0; j < n; ++j) out[j * job.s0] += sc.tile[r * NW + j];
        }
    }
}

template <int MR, int NW>
void transpose_items(const TransposeJob& job, TileFn tile_fn, int64_t begin, int64_t end) {
    TransposeScratch<MR, NW> sc;
    sc.packed.resize(static_cast<size_t>(job.K * job.C_in * MR));
    sc.tail.resize(static_cast<size_t>(job.C_in * NW));
    std::vector<float> run(static_cast<size_t>(job.K * MR));
    int64_t packed_block = -1;
    for (int64_t item = begin; item < end; ++item) {
        const int64_t ob = item / job.n_ublocks, ub = item % job.n_ublocks;
        const int64_t o0 = ob * MR;
        if (ob != packed_block) pack_weights<MR>(job, o0, sc.packed, run);
        packed_block = ob;

        const int64_t u0 = ub * TR_BLOCK * job.s0, u1 = std::min(job.U, u0 + TR_BLOCK * job.s0);
        for (int64_t o = o0; o < std::min(job.C_out, o0 + MR); ++o) {
            std::fill(job.out + o * job.U + u0, job.out + o * job.U + u1, 0.0f);
        }
        for (int64_t k = 0; k < job.K; ++k) {
            // Frames t with t*s0 + k in [u0, u0 + TR_BLOCK*s0).
            const int64_t shift = k / job.s0;
            const int64_t t_lo = std::max<int64_t>(0, ub * TR_BLOCK - shift);
            const int64_t t_hi = std::min(job.T, (ub + 1) * TR_BLOCK - shift);
            transpose_tap<MR, NW>(job, tile_fn, sc, o0, k, t_lo, t_hi);
        }
    }
}

template <int MR, int NW>
void run_transpose(const TransposeJob& job, TileFn tile_fn, int n_threads) {
    const int64_t n_oblocks = (job.C_out + MR - 1) / MR;
    const int64_t per_item = job.K * job.C_in * MR * std::min(job.T, TR_BLOCK);
    ThreadPool::instance().parallel_for(n_oblocks * job.n_ublocks, grain_for(per_item), n_threads,
                                        [&](int64_t begin, int64_t end) {
                                            transpose_items<MR, NW>(job, tile_fn, begin, end);
                                        });
}

bool conv_transpose_1d(const ComputeParams& params, Tensor* dst) {
    const F32Rows b = f32_rows(dst->src[1]);
    TransposeJob job{};
    job.a = dst->src[0];
    job.b = &b;
    job.T = dst->src[1]->ne[0];
    job.C_in = dst->src[1]->ne[1];
    job.C_out = dst->ne[1];
    job.K = job.a->ne[0];
    job.s0 = get_op_param<int32_t>(dst, 0);
    job.U = dst->ne[0];
    job.out = static_cast<float*>(dst->data);
    job.n_ublocks = (job.U + TR_BLOCK * job.s0 - 1) / (TR_BLOCK * job.s0);

    switch (simd_level()) {
    case SimdLevel::AVX512: run_transpose<8, 32>(job, tile_avx512, params.n_threads); break;
    case SimdLevel::AVX2: run_transpose<6, 16>(job, tile_avx2, params.n_threads); break;
    default: run_transpose<4, 8>(job, tile_baseline, params.n_threads); break;
    }
    return true;
}

}  // namespace

bool forward_im2col(const ComputeParams& params, Tensor* dst, std::string& error) {
    if (dst->src[1]->type != Type::F32 || (dst->type != Type::F32 && dst->type != Type::F16)) {
        error = "im2col: needs an F32 input and an F32 or F16 result";
        return false;
    }
    return im2col_f32(params, dst);
}

bool forward_conv_1d_dw(const ComputeParams& params, Tensor* dst, std::string& error) {
    if (!is_weight_type(dst->src[0]->type) || dst->src[1]->type != Type::F32 || dst->type != Type::F32) {
        error = "conv_1d_dw: needs F32, F16 or BF16 weights and F32 input";
        return false;
    }
    return conv_1d_dw(params, dst);
}

bool forward_conv_transpose_1d(const ComputeParams& params, Tensor* dst, std::string& error) {
    const Type wt = dst->src[0]->type;
    if ((wt != Type::F32 && wt != Type::F16) || dst->src[1]->type != Type::F32 || dst->type != Type::F32) {
        error = "conv_transpose_1d: needs F32 or F16 weights and F32 input";
        return false;
    }
    return conv_transpose_1d(params, dst);
}

}  // namespace tensor::cpu
