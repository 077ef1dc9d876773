// The direct 1-D convolution: out[t, o, n] = sum_{c, k} a[k, c, o] * b[t*s0 + k*d0 - p0, c, n].
//
// A work item owns some blocks of MR output channels of one batch over a range of output frames. It
// packs those channels' weights once, then computes register tiles of MR channels by NW frames,
// reading the input rows in place where every tap of the tile is in range and through a small
// gathered panel otherwise (edges, strides above 1). Both paths add the taps in the same order, and
// tiles start at fixed frames, so each output has the same bits whatever the thread count.
#include <algorithm>
#include <cstring>
#include <vector>

#include "context.h"
#include "cpu/compute.h"
#include "cpu/cpu_features.h"
#include "cpu/thread_pool.h"

namespace tensor::cpu {
namespace {

template <int W>
struct Lanes {
    typedef float type __attribute__((vector_size(W * sizeof(float))));
};

constexpr int64_t kFramesPerItem = 256;
constexpr int64_t kMaxGroup = 16;

// tile[r][j] = sum_{c, k} ap[(c*K + k)*MR + r] * x[c*ldx + k*dk + j] for MR rows and NV*W frames.
template <int MR, int NV, int W>
[[gnu::always_inline]] inline void conv_tile(const float* __restrict ap, const float* __restrict x, int64_t ldx,
                                             int64_t C, int64_t K, int64_t dk, float* __restrict tile) {
    using V = typename Lanes<W>::type;
    V acc[MR][NV] = {};
    for (int64_t c = 0; c < C; ++c) {
        for (int64_t k = 0; k < K; ++k) {
            const float* xp = x + c * ldx + k * dk;
            V xv[NV];
#pragma GCC unroll 4
            for (int v = 0; v < NV; ++v) std::memcpy(&xv[v], xp + v * W, sizeof(V));
#pragma GCC unroll 16
            for (int r = 0; r < MR; ++r) {
                const float w = *ap++;
#pragma GCC unroll 4
                for (int v = 0; v < NV; ++v) acc[r][v] += w * xv[v];
            }
        }
    }
    std::memcpy(tile, acc, sizeof(acc));
}

using TileFn = void (*)(const float*, const float*, int64_t, int64_t, int64_t, int64_t, float*);

[[gnu::target("avx512f,avx512vl,fma")]] void tile_avx512(const float* ap, const float* x, int64_t ldx, int64_t C,
                                                        int64_t K, int64_t dk, float* tile) {
    conv_tile<8, 2, 16>(ap, x, ldx, C, K, dk, tile);
}

[[gnu::target("avx2,fma")]] void tile_avx2(const float* ap, const float* x, int64_t ldx, int64_t C, int64_t K,
                                          int64_t dk, float* tile) {
    conv_tile<6, 2, 8>(ap, x, ldx, C, K, dk, tile);
}

void tile_baseline(const float* ap, const float* x, int64_t ldx, int64_t C, int64_t K, int64_t dk, float* tile) {
    conv_tile<4, 2, 4>(ap, x, ldx, C, K, dk, tile);
}

float load_weight(Type type, const char* p) {
    if (type == Type::F16) {
        fp16_t h;
        std::memcpy(&h, p, sizeof(h));
        return fp16_to_fp32(h);
    }
    if (type == Type::BF16) {
        bf16_t h;
        std::memcpy(&h, p, sizeof(h));
        return bf16_to_fp32(h);
    }
    float f;
    std::memcpy(&f, p, sizeof(f));
    return f;
}

struct ConvJob {
    const Tensor* a;
    const float* x;  // [T, C, N] with unit element stride
    int64_t ldx, ldn;  // floats between channel rows and between batches
    int64_t T, C, K, C_out, T_out;
    int64_t s0, p0, d0;
    float* out;  // [T_out, C_out, N], contiguous
    int64_t group, n_groups, n_tblocks;  // blocks of MR channels per item, items along channels and frames
};

// packed[((g*C + c)*K + k)*MR + r] = a[k, c, o0 + g*MR + r] for the G blocks of MR channels from o0,
// zero past the last channel. Each channel's K*C weights are one row of a contiguous kernel.
template <int MR>
void pack_weights(const ConvJob& job, int64_t o0, int64_t G, std::vector<float>& packed, std::vector<float>& row) {
    const Tensor* a = job.a;
    const int64_t width = job.C * job.K;
    const bool rows = a->nb[1] == size_t(job.K) * a->nb[0] && a->nb[0] == type_size(a->type);
    for (int64_t g = 0; g < G; ++g) {
        for (int64_t r = 0; r < MR; ++r) {
            const int64_t o = o0 + g * MR + r;
            float* dst = packed.data() + g * width * MR + r;
            if (o >= job.C_out) {
                for (int64_t i = 0; i < width; ++i) dst[i * MR] = 0.0f;
                continue;
            }
            const char* src = static_cast<const char*>(a->data) + o * a->nb[2];
            if (rows && a->type == Type::F16) {
                fp16_to_fp32_row(reinterpret_cast<const fp16_t*>(src), row.data(), width);
            } else {
                for (int64_t c = 0; c < job.C; ++c) {
                    for (int64_t k = 0; k < job.K; ++k) {
                        row[c * job.K + k] = load_weight(a->type, src + k * a->nb[0] + c * a->nb[1]);
                    }
                }
            }
            for (int64_t i = 0; i < width; ++i) dst[i * MR] = row[i];
        }
    }
}

// panel[(c*K + k)*NW + j] = x[(t0 + j)*s0 + k*d0 - p0, c], zero outside the input.
template <int NW>
void gather_panel(const ConvJob& job, const float* x, int64_t t0, std::vector<float>& panel) {
    for (int64_t c = 0; c < job.C; ++c) {
        for (int64_t k = 0; k < job.K; ++k) {
            float* dst = &panel[(c * job.K + k) * NW];
            for (int64_t j = 0; j < NW; ++j) {
                const int64_t idx = (t0 + j) * job.s0 + k * job.d0 - job.p0;
                dst[j] = t0 + j < job.T_out && idx >= 0 && idx < job.T ? x[c * job.ldx + idx] : 0.0f;
            }
        }
    }
}

// An item is G blocks of MR channels over kFramesPerItem frames of one batch; its gathered panels
// serve all of its channel blocks.
template <int MR, int NW>
void conv_items(const ConvJob& job, TileFn tile_fn, int64_t begin, int64_t end) {
    const int64_t width = job.C * job.K;
    std::vector<float> packed(static_cast<size_t>(job.group * width * MR));
    std::vector<float> row(static_cast<size_t>(width));
    std::vector<float> panel(static_cast<size_t>(width * NW));
    float tile[MR * NW];
    int64_t packed_group = -1;
    for (int64_t item = begin; item < end; ++item) {
        const int64_t tb = item % job.n_tblocks, og = (item / job.n_tblocks) % job.n_groups;
        const int64_t n = item / (job.n_tblocks * job.n_groups);
        const int64_t o0 = og * job.group * MR;
        const int64_t G = std::min(job.group, (job.C_out - o0 + MR - 1) / MR);
        if (og != packed_group) pack_weights<MR>(job, o0, G, packed, row);
        packed_group = og;
        const float* x = job.x + n * job.ldn;
        const int64_t t_end = std::min(job.T_out, (tb + 1) * kFramesPerItem);
        for (int64_t t0 = tb * kFramesPerItem; t0 < t_end; t0 += NW) {
            const int64_t first = t0 - job.p0, last = t0 + NW - 1 + (job.K - 1) * job.d0 - job.p0;
            const bool direct = job.s0 == 1 && first >= 0 && last < job.T;
            if (!direct) gather_panel<NW>(job, x, t0, panel);
            const int64_t n_frames = std::min<int64_t>(NW, job.T_out - t0);
            for (int64_t g = 0; g < G; ++g) {
                const float* ap = packed.data() + g * width * MR;
                if (direct) {
                    tile_fn(ap, x + first, job.ldx, job.C, job.K, job.d0, tile);
                } else {
                    tile_fn(ap, panel.data(), job.K * NW, job.C, job.K, NW, tile);
                }
                for (int64_t r = 0; r < MR && o0 + g * MR + r < job.C_out; ++r) {
                    float* dst = job.out + (n * job.C_out + o0 + g * MR + r) * job.T_out + t0;
                    std::memcpy(dst, tile + r * NW, size_t(n_frames) * sizeof(float));
                }
            }
        }
    }
}

template <int MR, int NW>
void run_conv(ConvJob job, TileFn tile_fn, int64_t N, int n_threads) {
    const int64_t n_oblocks = (job.C_out + MR - 1) / MR;
    job.n_tblocks = (job.T_out + kFramesPerItem - 1) / kFramesPerItem;
    // Wide groups share each gathered panel; enough groups remain to keep every thread busy.
    const int64_t per_block = std::max<int64_t>(1, n_oblocks * job.n_tblocks * N / (4 * int64_t(n_threads)));
    job.group = std::clamp<int64_t>(per_block, 1, kMaxGroup);
    job.n_groups = (n_oblocks + job.group - 1) / job.group;
    const int64_t work = job.C * job.K * MR * job.group * std::min(job.T_out, kFramesPerItem);
    const int64_t grain = std::max<int64_t>(1, 32768 / std::max<int64_t>(1, work));
    ThreadPool::instance().parallel_for(N * job.n_groups * job.n_tblocks, grain, n_threads,
                                        [&](int64_t begin, int64_t end) {
                                            conv_items<MR, NW>(job, tile_fn, begin, end);
                                        });
}

// The input with unit element stride: in place when it has one, else a contiguous copy.
const float* unit_stride_input(const Tensor* b, std::vector<float>& copy, int64_t& ldx, int64_t& ldn) {
    const int64_t T = b->ne[0], C = b->ne[1], N = b->ne[2];
    const bool rows_fit = b->nb[1] % sizeof(float) == 0 && b->nb[2] % sizeof(float) == 0;
    if (b->nb[0] == sizeof(float) && rows_fit) {
        ldx = int64_t(b->nb[1] / sizeof(float));
        ldn = int64_t(b->nb[2] / sizeof(float));
        return static_cast<const float*>(b->data);
    }
    copy.resize(static_cast<size_t>(T * C * N));
    for (int64_t n = 0; n < N; ++n) {
        for (int64_t c = 0; c < C; ++c) {
            const char* src = static_cast<const char*>(b->data) + c * b->nb[1] + n * b->nb[2];
            for (int64_t t = 0; t < T; ++t) std::memcpy(&copy[(n * C + c) * T + t], src + t * b->nb[0], 4);
        }
    }
    ldx = T;
    ldn = T * C;
    return copy.data();
}

}  // namespace

bool forward_conv_1d(const ComputeParams& params, Tensor* dst, std::string& error) {
    const Tensor* a = dst->src[0];
    const Tensor* b = dst->src[1];
    const Type wt = a->type;
    if ((wt != Type::F32 && wt != Type::F16 && wt != Type::BF16) || b->type != Type::F32 || dst->type != Type::F32) {
        error = "conv_1d: needs F32, F16 or BF16 weights and F32 input";
        return false;
    }
    std::vector<float> copy;
    ConvJob job{};
    job.a = a;
    job.x = unit_stride_input(b, copy, job.ldx, job.ldn);
    job.T = b->ne[0];
    job.C = b->ne[1];
    job.K = a->ne[0];
    job.C_out = dst->ne[1];
    job.T_out = dst->ne[0];
    job.s0 = get_op_param<int32_t>(dst, 0);
    job.p0 = get_op_param<int32_t>(dst, 1);
    job.d0 = get_op_param<int32_t>(dst, 2);
    job.out = static_cast<float*>(dst->data);
    const int64_t N = dst->ne[2];
    switch (simd_level()) {
    case SimdLevel::AVX512: run_conv<8, 32>(job, tile_avx512, N, params.n_threads); break;
    case SimdLevel::AVX2: run_conv<6, 16>(job, tile_avx2, N, params.n_threads); break;
    default: run_conv<4, 8>(job, tile_baseline, N, params.n_threads); break;
    }
    return true;
}

}  // namespace tensor::cpu
