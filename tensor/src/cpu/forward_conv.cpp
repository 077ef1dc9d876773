// Forward computations of the 1-D convolutions: im2col, depthwise and transposed.
//
// Work is split into items whose boundaries depend only on the shapes, and every output belongs to
// exactly one item, so each value is computed by the same instructions whatever the thread count.
#include <algorithm>
#include <cstring>
#include <vector>

#include "context.h"
#include "cpu/compute.h"
#include "cpu/conv_tile.h"
#include "cpu/cpu_features.h"
#include "cpu/dw_taps.h"
#include "cpu/scratch.h"
#include "cpu/thread_pool.h"
#include "cpu/transposed_conv_moves.h"
#include "cpu/weights.h"

namespace tensor::cpu {
namespace {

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

// Stride-1 outputs [tb, te) whose taps may fall outside the signal, through the taps kernel on a
// zero-padded copy: they round exactly as they would on a signal that carried the zeros itself.
void dw_padded(const float* x, const float* w, const DwShape& s, DwTapsFn taps, float* out, int64_t tb, int64_t te,
               std::vector<float>& buf) {
    if (te <= tb) return;
    const int64_t first = tb - s.p0, n = te - tb + (s.K - 1) * s.d0;
    buf.assign(static_cast<size_t>(n), 0.0f);
    for (int64_t j = std::max<int64_t>(0, -first); j < n && first + j < s.T; ++j) buf[j] = x[first + j];
    taps(buf.data(), w, s.K, s.d0, out + tb, te - tb);
}

void dw_range(const float* x, const float* w, const DwShape& s, DwTapsFn taps, float* out, int64_t tb, int64_t te,
              std::vector<float>& buf) {
    if (s.s0 != 1) {
        for (int64_t t = tb; t < te; ++t) out[t] = dw_edge(x, w, s, t);
        return;
    }
    const int64_t lo = std::clamp(s.lo, tb, te), hi = std::clamp(s.hi, lo, te);
    dw_padded(x, w, s, taps, out, tb, lo, buf);
    if (hi > lo) taps(x + lo - s.p0, w, s.K, s.d0, out + lo, hi - lo);
    dw_padded(x, w, s, taps, out, hi, te, buf);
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

    const float* bias = dst->src[2] ? static_cast<const float*>(dst->src[2]->data) : nullptr;
    const int64_t n_blocks = (T_out + DW_BLOCK - 1) / DW_BLOCK;
    const DwTapsFn taps = dw_taps_for_cpu();
    auto items = [&](int64_t begin, int64_t end) {
        std::vector<float> w(static_cast<size_t>(s.K)), buf;
        for (int64_t item = begin; item < end; ++item) {
            const int64_t c = item / n_blocks, blk = item % n_blocks;
            for (int64_t k = 0; k < s.K; ++k) {
                w[k] = load_weight(a->type, static_cast<const char*>(a->data) + k * a->nb[0] + c * a->nb[2]);
            }
            float* out = reinterpret_cast<float*>(static_cast<char*>(dst->data) + c * dst->nb[1]);
            const int64_t tb = blk * DW_BLOCK, te = std::min(T_out, tb + DW_BLOCK);
            dw_range(b.row(c), w.data(), s, taps, out, tb, te, buf);
            // The block is still in L1: adding the bias here costs no pass over memory.
            if (bias) {
                const float bc = bias[c];
                for (int64_t t = tb; t < te; ++t) out[t] += bc;
            }
        }
    };
    const int64_t per_item = std::min(T_out, DW_BLOCK) * s.K;
    ThreadPool::instance().parallel_for(C * n_blocks, grain_for(per_item), params.n_threads, items);
    return true;
}

// --- transposed ---------------------------------------------------------------------------------
//
// Output frame u = t*s0 + p takes the taps k = p + m*s0, m < M = ceil(K/s0), from input frames t - m:
// each phase p is a direct convolution of M taps. An item is one strip of frames t for a group of
// output-channel blocks; each phase is one register tile over every channel and tap, and the phases'
// tiles interleave into the output rows. A strip's input frames (zeros beyond the signal) are packed
// once into a panel every phase reads: compact rows cost far fewer TLB misses than the input's own.

constexpr int64_t TR_GROUP_FLOATS = 96 * 1024;  // packed weights of a group, sharing L2 with the panel
constexpr int64_t LINE_FLOATS = 16;
constexpr int64_t TR_TARGET_ITEMS = 128;
constexpr int64_t TR_SHARED_PANEL_GROUPS = 4;
constexpr int64_t TR_PREFETCH_AHEAD = 4;  // input channels: their kernel runs lie far apart, one page or more

struct TransposeJob {
    const Tensor* a;
    const F32Rows* b;
    int64_t T, C_in, C_out, K, s0, M, U;
    float* out;         // [U, C_out], contiguous
    const float* bias;  // [C_out] or null
    conv::Tiles tiles;
    bool avx512;
    int64_t span;                      // panel floats per channel, a whole number of cache lines
    int64_t group, n_groups;            // blocks of mr channels per group, groups
    int64_t n_strips, strips, n_items;  // strips of frames t: in all, per item, items per group
    const float* panels;                // every strip's panel, when many groups would each refill it
};

// packed[(((g*s0 + p)*C_in + i)*M + m)*mr + r] = a[p + m*s0, o0 + g*mr + r, i], zero past the kernel
// and the last channel. The K taps of the mr channels for one input channel are one run of a
// contiguous kernel, converted as a whole; run holds K*mr + 8 floats.
void pack_transposed(const TransposeJob& job, int64_t o0, int64_t G, float* packed, float* run) {
    const Tensor* a = job.a;
    const int64_t mr = job.tiles.mr;
    const bool runs = a->nb[0] == type_size(a->type) && a->nb[1] == size_t(job.K) * a->nb[0];
    const convt::TapLayout layout{job.K, job.s0, job.M, mr, job.C_in * job.M * mr};
    for (int64_t g = 0; g < G; ++g) {
        const int64_t ob = o0 + g * mr, n_rows = std::clamp<int64_t>(job.C_out - ob, 0, mr);
        const size_t run_bytes = size_t(n_rows) * a->nb[1];
        for (int64_t i = 0; i < job.C_in; ++i) {
            const char* src = static_cast<const char*>(a->data) + ob * a->nb[1] + i * a->nb[2];
            if (i + TR_PREFETCH_AHEAD < job.C_in) {
                const char* next = src + TR_PREFETCH_AHEAD * a->nb[2];
                for (size_t byte = 0; byte < run_bytes; byte += 64) __builtin_prefetch(next + byte);
            }
            if (runs && a->type == Type::F16) {
                fp16_to_fp32_row(reinterpret_cast<const fp16_t*>(src), run, n_rows * job.K);
            } else {
                for (int64_t r = 0; r < n_rows; ++r) {
                    for (int64_t k = 0; k < job.K; ++k) {
                        run[r * job.K + k] = load_weight(a->type, src + r * a->nb[1] + k * a->nb[0]);
                    }
                }
            }
            for (int64_t r = n_rows; r < mr; ++r) std::fill_n(run + r * job.K, job.K, 0.0f);
            float* dst = packed + (g * job.s0 * job.C_in + i) * job.M * mr;
            if (job.avx512 && mr == 8) {
                convt::scatter_taps8(run, layout, dst);
            } else {
                convt::scatter_taps(run, layout, dst);
            }
        }
    }
}

// panel[i*span + j] = b[t0 - (M - 1) + j, i], zero outside the signal.
void fill_transposed_panel(const TransposeJob& job, int64_t t0, float* panel) {
    const int64_t first = t0 - (job.M - 1), width = job.tiles.frames() + job.M - 1;
    const int64_t lo = std::clamp<int64_t>(-first, 0, width), hi = std::clamp<int64_t>(job.T - first, lo, width);
    for (int64_t i = 0; i < job.C_in; ++i) {
        float* dst = panel + i * job.span;
        std::fill(dst, dst + lo, 0.0f);
        std::memcpy(dst + lo, job.b->row(i) + first + lo, size_t(hi - lo) * sizeof(float));
        std::fill(dst + hi, dst + width, 0.0f);
    }
}

// Scratch of an item: the panel, whose rows start on cache lines, and the phases' tiles.
struct TransposeScratch {
    float* panel = nullptr;
    float* tiles = nullptr;

    explicit TransposeScratch(const TransposeJob& job) {
        panel = scratch_floats(Scratch::conv_panel, size_t(job.C_in * job.span));
        tiles = scratch_floats(Scratch::conv_tile, size_t(job.s0 * job.tiles.mr * job.tiles.frames()));
    }
};

// One strip of frames t, every phase, for the G blocks of mr channels from o0.
void transpose_strip(const TransposeJob& job, const float* packed, int64_t o0, int64_t G, int64_t strip,
                     TransposeScratch& sc) {
    const int64_t mr = job.tiles.mr, w = job.tiles.w, nw = job.tiles.frames();
    const int64_t t0 = strip * nw, u0 = t0 * job.s0;
    const int64_t n_frames = std::min(nw, (job.U - u0 + job.s0 - 1) / job.s0), nv = (n_frames + w - 1) / w;
    const int64_t n_out = std::min(n_frames * job.s0, job.U - u0);
    const float* panel = job.panels ? job.panels + strip * job.C_in * job.span : sc.panel;
    if (!job.panels) fill_transposed_panel(job, t0, sc.panel);
    for (int64_t g = 0; g < G; ++g) {
        for (int64_t p = 0; p < job.s0; ++p) {
            job.tiles.fn[nv - 1](packed + (g * job.s0 + p) * job.C_in * job.M * mr, panel + job.M - 1, job.span,
                                 -1, job.C_in, job.M, nullptr, sc.tiles + p * mr * nv * w, nv * w);
        }
        const int64_t o = o0 + g * mr;
        const convt::PhaseRows rows{sc.tiles, mr, nv * w, job.s0, std::min(mr, job.C_out - o), n_out,
                                    job.bias ? job.bias + o : nullptr, job.out + o * job.U + u0, job.U};
        convt::interleave_rows(rows, job.avx512);
    }
}

void transpose_items(const TransposeJob& job, int64_t begin, int64_t end) {
    const int64_t mr = job.tiles.mr;
    float* packed = scratch_floats(Scratch::conv_weights, size_t(job.group * job.s0 * job.C_in * job.M * mr));
    float* run = scratch_floats(Scratch::conv_weight_row, size_t(job.K * mr + 8));
    TransposeScratch sc(job);
    int64_t packed_group = -1;
    for (int64_t item = begin; item < end; ++item) {
        const int64_t og = item / job.n_items, first = item % job.n_items * job.strips;
        const int64_t o0 = og * job.group * mr;
        const int64_t G = std::min(job.group, (job.C_out - o0 + mr - 1) / mr);
        if (og != packed_group) pack_transposed(job, o0, G, packed, run);
        packed_group = og;
        for (int64_t strip = first; strip < std::min(job.n_strips, first + job.strips); ++strip) {
            transpose_strip(job, packed, o0, G, strip, sc);
        }
    }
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
    job.M = (job.K + job.s0 - 1) / job.s0;
    job.U = dst->ne[0];
    job.out = static_cast<float*>(dst->data);
    job.bias = dst->src[2] ? static_cast<const float*>(dst->src[2]->data) : nullptr;
    job.tiles = conv::tiles_for_cpu();
    job.avx512 = simd_level() == SimdLevel::AVX512;
    const int64_t mr = job.tiles.mr, nw = job.tiles.frames();
    job.span = (nw + job.M - 1 + LINE_FLOATS - 1) / LINE_FLOATS * LINE_FLOATS;
    job.n_strips = ((job.U + job.s0 - 1) / job.s0 + nw - 1) / nw;
    const int64_t n_oblocks = (job.C_out + mr - 1) / mr;
    const int64_t max_group = std::max<int64_t>(1, TR_GROUP_FLOATS / (job.s0 * job.C_in * job.M * mr));
    job.n_groups = (n_oblocks + max_group - 1) / max_group;
    job.group = (n_oblocks + job.n_groups - 1) / job.n_groups;
    if (job.n_groups >= TR_SHARED_PANEL_GROUPS) {
        float* base = scratch_floats(Scratch::conv_panels, size_t(job.n_strips * job.C_in * job.span));
        ThreadPool::instance().parallel_for(job.n_strips, 1, params.n_threads, [&](int64_t begin, int64_t end) {
            for (int64_t s = begin; s < end; ++s) fill_transposed_panel(job, s * nw, base + s * job.C_in * job.span);
        });
        job.panels = base;
    }
    // Enough items to balance the threads, each long enough to use its packed weights many times.
    job.strips = std::clamp<int64_t>(job.n_groups * job.n_strips / TR_TARGET_ITEMS, 1, job.n_strips);
    job.n_items = (job.n_strips + job.strips - 1) / job.strips;
    ThreadPool::instance().parallel_for(job.n_groups * job.n_items, 1, params.n_threads,
                                        [&](int64_t begin, int64_t end) { transpose_items(job, begin, end); });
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
    if (!is_conv_weight_type(dst->src[0]->type) || dst->src[1]->type != Type::F32 || dst->type != Type::F32) {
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
