// The direct 1-D convolution: out[t, o, n] = sum_{c, k} a[k, c, o] * b[t*s0 + k*d0 - p0, c, n].
//
// A work item is a few strips of output frames for a group of output-channel blocks of one batch.
// The group's weights are packed once for a run of items, the item's input frames (zeros beyond
// the signal) into a panel read in long runs (for all items at once when many groups would each
// gather them again) unless aligned rows can be read in place, and each block and strip is one
// register tile over every channel and tap, written straight to the output with its bias (and the
// snake activation, when the node carries one, while the tile is still in cache).
// Tiles start at fixed frames and never split the sum, so each output has the same bits whatever the
// thread count.
#include <algorithm>
#include <cstring>

#include "context.h"
#include "cpu/compute.h"
#include "cpu/conv_tile.h"
#include "cpu/elementwise_kernels.h"
#include "cpu/scratch.h"
#include "cpu/thread_pool.h"
#include "cpu/weights.h"

namespace tensor::cpu {
namespace {

// Packed weights of a group and the panel of an item stay within about this many floats each, so
// that both fit in L2 together.
constexpr int64_t kGroupFloats = 48 * 1024;
constexpr int64_t kPanelFloats = 64 * 1024;
constexpr int64_t kMaxStripsPerItem = 8;
constexpr int64_t kLineFloats = 16;
constexpr int64_t kSharedPanelGroups = 4;

struct ConvJob {
    const Tensor* a;
    const float* x;    // [T, C, N] with unit element stride
    int64_t ldx, ldn;  // floats between channel rows and between batches
    int64_t T, C, K, C_out, T_out;
    int64_t s0, p0, d0;
    float* out;         // [T_out, C_out, N], contiguous
    const float* bias;  // [C_out] or null
    const float* alpha;  // [C_out] of the snake applied to the outputs, or null
    float eps;
    ew::SnakeFn snake;
    conv::Tiles tiles;
    int64_t group, n_groups;  // blocks of mr channels per group, groups
    int64_t strips, n_items;  // strips of tiles.frames() per item, items along the frames
    const float* panels;      // every item's panel, when many groups would each gather it again
    int64_t panel_size;       // floats of one item's panel
    bool aligned_rows;        // stride 1 and input rows that start on cache lines
};

// The G blocks of mr channels from o0, one after another in the tiles' order.
void pack_weights(const ConvJob& job, int64_t o0, int64_t G, float* packed, float* row) {
    const int64_t mr = job.tiles.mr, width = job.C * job.K;
    for (int64_t g = 0; g < G; ++g) {
        pack_conv_block(job.a, job.K, job.C, job.C_out, mr, o0 + g * mr, packed + g * width * mr, row);
    }
}

// The input frames of nw outputs from t0, zero outside the signal: with stride 1 one run per channel
// that every tap reads at its own offset, else panel[(c*K + k)*nw + j] = x[(t0 + j)*s0 + k*d0 - p0, c].
// Runs start on cache lines: a vector load that straddles two costs two.
struct PanelLayout {
    int64_t ldc, ldk;
};

int64_t run_span(const ConvJob& job, int64_t nw) {
    return (nw + (job.K - 1) * job.d0 + kLineFloats - 1) / kLineFloats * kLineFloats;
}

PanelLayout panel_layout(const ConvJob& job, int64_t nw) {
    return job.s0 == 1 ? PanelLayout{run_span(job, nw), job.d0} : PanelLayout{job.K * nw, nw};
}

int64_t panel_floats(const ConvJob& job, int64_t nw) { return job.C * panel_layout(job, nw).ldc; }

// The next item's input runs start loading into L2 while this item computes: rows far apart defeat
// the hardware prefetchers.
void prefetch_runs(const ConvJob& job, const float* x, int64_t first, int64_t span) {
    const int64_t lo = std::max<int64_t>(first, 0), hi = std::min(job.T, first + span);
    for (int64_t c = 0; c < job.C; ++c) {
        for (int64_t t = lo; t < hi; t += kLineFloats) __builtin_prefetch(x + c * job.ldx + t, 0, 2);
    }
}

void fill_panel(const ConvJob& job, const float* x, int64_t t0, int64_t nw, float* panel) {
    if (job.s0 == 1) {
        const int64_t span = run_span(job, nw), first = t0 - job.p0;
        const int64_t lo = std::clamp<int64_t>(-first, 0, span), hi = std::clamp<int64_t>(job.T - first, lo, span);
        for (int64_t c = 0; c < job.C; ++c) {
            float* dst = panel + c * span;
            std::fill(dst, dst + lo, 0.0f);
            std::memcpy(dst + lo, x + c * job.ldx + first + lo, size_t(hi - lo) * sizeof(float));
            std::fill(dst + hi, dst + span, 0.0f);
        }
        prefetch_runs(job, x, first + span, span);
        return;
    }
    for (int64_t c = 0; c < job.C; ++c) {
        for (int64_t k = 0; k < job.K; ++k) {
            float* dst = panel + (c * job.K + k) * nw;
            for (int64_t j = 0; j < nw; ++j) {
                const int64_t idx = (t0 + j) * job.s0 + k * job.d0 - job.p0;
                dst[j] = idx >= 0 && idx < job.T ? x[c * job.ldx + idx] : 0.0f;
            }
        }
    }
}

// An item whose taps all fall inside aligned input rows reads them in place: a copy to a panel would
// cost a pass over memory. The tiles of its last strip read whole vectors.
bool reads_in_place(const ConvJob& job, int64_t t_begin, int64_t t_end) {
    const int64_t w = job.tiles.w, first = t_begin - job.p0;
    const int64_t last = first + (t_end - t_begin + w - 1) / w * w + (job.K - 1) * job.d0;
    return job.aligned_rows && first >= 0 && last <= job.T;
}

// One strip of n_frames outputs from t0 for the block of channels from o, activated when the node
// carries a snake.
void conv_strip(const ConvJob& job, const float* packed, const float* x, PanelLayout layout, int64_t n, int64_t o,
                int64_t t0, int64_t n_frames, float* tile) {
    float* out = job.out + (n * job.C_out + o) * job.T_out + t0;
    const int64_t rows = std::min<int64_t>(job.tiles.mr, job.C_out - o);
    conv::tile_strip(job.tiles, packed, x, layout.ldc, layout.ldk, job.C, job.K, job.bias ? job.bias + o : nullptr,
                     out, job.T_out, rows, n_frames, tile);
    for (int64_t r = 0; job.alpha && r < rows; ++r) {
        const float a = job.alpha[o + r];
        job.snake(out + r * job.T_out, out + r * job.T_out, n_frames, a, 1.0f / (a + job.eps));
    }
}

void conv_items(const ConvJob& job, int64_t begin, int64_t end) {
    const int64_t mr = job.tiles.mr, nw = job.tiles.frames(), width = job.C * job.K;
    const int64_t item_frames = job.strips * nw;
    float* packed = scratch_floats(Scratch::conv_weights, size_t(job.group * width * mr));
    float* row = scratch_floats(Scratch::conv_weight_row, size_t(width));
    float* tile = scratch_floats(Scratch::conv_tile, size_t(mr * nw));
    const PanelLayout layout = panel_layout(job, item_frames);
    float* own = job.panels ? nullptr : scratch_floats(Scratch::conv_panel, size_t(job.panel_size));
    int64_t packed_group = -1;
    for (int64_t item = begin; item < end; ++item) {
        const int64_t ti = item % job.n_items, og = (item / job.n_items) % job.n_groups;
        const int64_t n = item / (job.n_items * job.n_groups);
        const int64_t o0 = og * job.group * mr;
        const int64_t G = std::min(job.group, (job.C_out - o0 + mr - 1) / mr);
        if (og != packed_group) pack_weights(job, o0, G, packed, row);
        packed_group = og;
        const int64_t t_begin = ti * item_frames, t_end = std::min(job.T_out, t_begin + item_frames);
        const float* x = job.x + n * job.ldn;
        const float* panel = job.panels ? job.panels + (n * job.n_items + ti) * job.panel_size : own;
        PanelLayout lay = layout;
        if (reads_in_place(job, t_begin, t_end)) {
            panel = x + t_begin - job.p0;
            lay = {job.ldx, job.d0};
            prefetch_runs(job, x, t_begin - job.p0 + item_frames, run_span(job, item_frames));
        } else if (!job.panels) {
            fill_panel(job, x, t_begin, item_frames, own);
        }
        for (int64_t t0 = t_begin; t0 < t_end; t0 += nw) {
            for (int64_t g = 0; g < G; ++g) {
                conv_strip(job, packed + g * width * mr, panel + (t0 - t_begin), lay, n, o0 + g * mr, t0,
                           std::min(nw, t_end - t0), tile);
            }
        }
    }
}

void run_conv(ConvJob job, int64_t N, int n_threads) {
    const int64_t mr = job.tiles.mr;
    const int64_t n_oblocks = (job.C_out + mr - 1) / mr;
    const int64_t n_strips = (job.T_out + job.tiles.frames() - 1) / job.tiles.frames();
    job.strips = std::clamp<int64_t>(kPanelFloats / panel_floats(job, job.tiles.frames()), 1, kMaxStripsPerItem);
    job.n_items = (n_strips + job.strips - 1) / job.strips;
    const int64_t max_group = std::max<int64_t>(1, kGroupFloats / (job.C * job.K * mr));
    job.n_groups = (n_oblocks + max_group - 1) / max_group;
    job.group = (n_oblocks + job.n_groups - 1) / job.n_groups;
    job.panel_size = (panel_floats(job, job.strips * job.tiles.frames()) + kLineFloats - 1) / kLineFloats * kLineFloats;
    job.aligned_rows = job.s0 == 1 && job.ldx % kLineFloats == 0 && job.ldn % kLineFloats == 0 &&
                       reinterpret_cast<uintptr_t>(job.x) % (kLineFloats * sizeof(float)) == 0;
    if (job.n_groups >= kSharedPanelGroups && !job.aligned_rows) {
        float* panels = scratch_floats(Scratch::conv_panels, size_t(N * job.n_items * job.panel_size));
        const int64_t item_frames = job.strips * job.tiles.frames();
        ThreadPool::instance().parallel_for(N * job.n_items, 1, n_threads, [&](int64_t begin, int64_t end) {
            for (int64_t i = begin; i < end; ++i) {
                fill_panel(job, job.x + i / job.n_items * job.ldn, i % job.n_items * item_frames, item_frames,
                           panels + i * job.panel_size);
            }
        });
        job.panels = panels;
    }
    ThreadPool::instance().parallel_for(N * job.n_groups * job.n_items, 1, n_threads,
                                        [&](int64_t begin, int64_t end) { conv_items(job, begin, end); });
}

// The input with unit element stride: in place when it has one, else a contiguous copy.
const float* unit_stride_input(const Tensor* b, int64_t& ldx, int64_t& ldn) {
    const int64_t T = b->ne[0], C = b->ne[1], N = b->ne[2];
    const bool rows_fit = b->nb[1] % sizeof(float) == 0 && b->nb[2] % sizeof(float) == 0;
    if (b->nb[0] == sizeof(float) && rows_fit) {
        ldx = int64_t(b->nb[1] / sizeof(float));
        ldn = int64_t(b->nb[2] / sizeof(float));
        return static_cast<const float*>(b->data);
    }
    float* copy = scratch_floats(Scratch::conv_input, size_t(T * C * N));
    for (int64_t n = 0; n < N; ++n) {
        for (int64_t c = 0; c < C; ++c) {
            const char* src = static_cast<const char*>(b->data) + c * b->nb[1] + n * b->nb[2];
            for (int64_t t = 0; t < T; ++t) std::memcpy(&copy[(n * C + c) * T + t], src + t * b->nb[0], 4);
        }
    }
    ldx = T;
    ldn = T * C;
    return copy;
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
    ConvJob job{};
    job.a = a;
    job.x = unit_stride_input(b, job.ldx, job.ldn);
    job.T = b->ne[0];
    job.C = b->ne[1];
    job.K = a->ne[0];
    job.C_out = dst->ne[1];
    job.T_out = dst->ne[0];
    job.s0 = get_op_param<int32_t>(dst, 0);
    job.p0 = get_op_param<int32_t>(dst, 1);
    job.d0 = get_op_param<int32_t>(dst, 2);
    job.out = static_cast<float*>(dst->data);
    job.bias = dst->src[2] ? static_cast<const float*>(dst->src[2]->data) : nullptr;
    job.alpha = dst->src[3] ? static_cast<const float*>(dst->src[3]->data) : nullptr;
    job.eps = get_op_param<float>(dst, 3);
    job.snake = snake_for_cpu();
    job.tiles = conv::tiles_for_cpu(job.C_out);
    run_conv(job, dst->ne[2], params.n_threads);
    return true;
}

}  // namespace tensor::cpu
