// The snake residual unit over time tiles: each item takes a run of frames of every channel through
// snake, the causal depthwise convolution, its bias and the second snake into an inner signal that
// stays in L2, then computes the pointwise convolution's tiles from it and adds the input to the
// item's finished rows, then the activation that follows when the node carries one, and the
// one-by-one convolution and snake after it when the node carries them. The signals
// between the steps never reach memory, which is what the unit is for: apart, each step is a pass
// over a signal that can be tens of megabytes.
//
// Every step uses the kernels of the separate operations (snake, convolution tiles), or one that
// repeats theirs (taps, bias and snake in one pass), on the same values in the same order, so each
// output has the bits of those operations one after another, whatever the tiling or thread count.
#include <algorithm>

#include "context.h"
#include "cpu/compute.h"
#include "cpu/conv_tile.h"
#include "cpu/elementwise_kernels.h"
#include "cpu/scratch.h"
#include "cpu/thread_pool.h"
#include "cpu/weights.h"

namespace tensor::cpu {
namespace {

constexpr int64_t kInnerFloats = 24 * 1024;  // an item's inner signal, every channel
constexpr int64_t kMinStrips = 4;
constexpr int64_t kMaxItemFrames = 1024;
constexpr double kSlack = 1.1;
constexpr int64_t kLineFloats = 16;

struct UnitJob {
    const float* x;  // [T, C] rows ldx floats apart
    int64_t ldx, T, C, K, d, halo;
    const float *alpha1, *alpha2, *dw_bias, *p_bias;
    const float *then_scale, *then_shift, *then_alpha;  // the activation of the output, when then_alpha
    float eps;
    const float* dw;      // [C][K]
    const float* packed;  // pointwise weights by blocks of mr outputs: [(o/mr*C + c)*mr + r]
    const float* next;    // the following one-by-one convolution's weights, packed alike, or null
    const float *next_bias, *next_alpha;
    float* out;           // [T, C], contiguous
    conv::Tiles tiles;
    ew::SnakeFn snake;
    const ew::Kernels* ew;
    ew::TapsSnakeFn taps_snake;
    int64_t frames, ld;  // frames per item; floats between rows of the inner signal
};

float* round_up_lines(float* p) {
    const auto a = reinterpret_cast<uintptr_t>(p), line = kLineFloats * sizeof(float);
    return reinterpret_cast<float*>((a + line - 1) / line * line);
}

void pack_depthwise(const Tensor* dw, int64_t C, int64_t K, float* out) {
    for (int64_t c = 0; c < C; ++c) {
        for (int64_t k = 0; k < K; ++k) {
            out[c * K + k] = load_weight(dw->type, static_cast<const char*>(dw->data) + k * dw->nb[0] + c * dw->nb[2]);
        }
    }
}

// inner[c*ld + j] for frames [tb, tb + n): snake, depthwise taps over the zero-led input, bias, snake.
// Meanwhile each channel's input for the frames from `next` up to T starts loading, one item's worth:
// the rows lie far apart, which defeats the hardware prefetchers, and the snake would wait on them.
void inner_signal(const UnitJob& job, int64_t tb, int64_t n, int64_t next, float* inner, float* row) {
    const int64_t first = tb - job.halo, lead = std::max<int64_t>(0, -first), span = n + job.halo;
    const int64_t next_end = std::min(job.T, next + job.frames);
    std::fill(row, row + lead, 0.0f);
    for (int64_t c = 0; c < job.C; ++c) {
        const float a1 = job.alpha1[c], a2 = job.alpha2[c];
        for (int64_t t = next; t < next_end; t += kLineFloats) __builtin_prefetch(job.x + c * job.ldx + t, 0, 3);
        job.snake(job.x + c * job.ldx + first + lead, row + lead, span - lead, a1, 1.0f / (a1 + job.eps));
        job.taps_snake(row, job.dw + c * job.K, job.K, job.d, job.dw_bias ? job.dw_bias + c : nullptr, a2,
                       1.0f / (a2 + job.eps), inner + c * job.ld, n);
    }
}

// Signal rows: frame 0 of channel c at at + c * ld.
struct Rows {
    float* at;
    int64_t ld;
};

// A one-by-one convolution of every channel of `in` into `out` over n frames, by tiles of the packed
// weights, each with its bias.
void pointwise(const UnitJob& job, const float* packed, const float* bias, const float* in, int64_t ld_in, Rows out,
               int64_t n, float* tile) {
    const int64_t nw = job.tiles.frames();
    for (int64_t t0 = 0; t0 < n; t0 += nw) {
        for (int64_t o = 0; o < job.C; o += job.tiles.mr) {
            conv::tile_strip(job.tiles, packed + o * job.C, in + t0, ld_in, 0, job.C, 1, bias ? bias + o : nullptr,
                             out.at + o * out.ld + t0, out.ld, std::min<int64_t>(job.tiles.mr, job.C - o),
                             std::min(nw, n - t0), tile);
        }
    }
}

void activate(const UnitJob& job, int64_t c, float* y, int64_t n) {
    const float a = job.then_alpha[c], inv = 1.0f / (a + job.eps);
    if (!job.then_scale && !job.then_shift) {
        job.snake(y, y, n, a, inv);
        return;
    }
    affine_snake_row(y, y, n, job.then_scale ? job.then_scale[c] : 1.0f, job.then_shift ? job.then_shift[c] : 0.0f,
                     a, inv);
}

void unit_items(const UnitJob& job, int64_t begin, int64_t end) {
    float* inner = scratch_floats(Scratch::unit_inner, size_t(job.C * job.ld));
    float* row = scratch_floats(Scratch::unit_row, size_t(job.frames + job.halo));
    float* tile = scratch_floats(Scratch::conv_tile, size_t(job.tiles.mr * job.tiles.frames()));
    // With a following convolution, the unit's own output is one more inner signal.
    float* unit_out = job.next ? scratch_floats(Scratch::unit_output, size_t(job.C * job.ld)) : nullptr;
    for (int64_t item = begin; item < end; ++item) {
        const int64_t tb = item * job.frames, n = std::min(job.frames, job.T - tb);
        const Rows out{job.out + tb, job.T};
        const Rows y = job.next ? Rows{unit_out, job.ld} : out;
        inner_signal(job, tb, n, item + 1 < end ? tb + n : job.T, inner, row);
        pointwise(job, job.packed, job.p_bias, inner, job.ld, y, n, tile);
        // The item's outputs are still in cache; whole rows make few calls.
        for (int64_t c = 0; c < job.C; ++c) {
            float* r = y.at + c * y.ld;
            job.ew->add(r, job.x + c * job.ldx + tb, r, n);
            if (job.then_alpha) activate(job, c, r, n);
        }
        if (!job.next) continue;
        pointwise(job, job.next, job.next_bias, unit_out, job.ld, out, n, tile);
        for (int64_t c = 0; c < job.C; ++c) {
            const float a = job.next_alpha[c];
            job.snake(out.at + c * out.ld, out.at + c * out.ld, n, a, 1.0f / (a + job.eps));
        }
    }
}

// Frames per item, a whole number of strips: an inner signal of about kInnerFloats, but at least
// kMinStrips strips so that each block's weights serve several. Fewer when the threads would finish
// unevenly: the largest count whose rounds of items span at most kSlack times the best split's
// frames. The bits never depend on it.
int64_t item_frames(int64_t T, int64_t C, int64_t nw, int n_threads) {
    const int64_t cap = std::clamp<int64_t>(kInnerFloats / C, kMinStrips * nw, kMaxItemFrames) / nw * nw;
    auto span = [&](int64_t frames) { return ((T + frames - 1) / frames + n_threads - 1) / n_threads * frames; };
    int64_t best = span(nw);
    for (int64_t frames = 2 * nw; frames <= cap; frames += nw) best = std::min(best, span(frames));
    int64_t frames = cap;
    while (frames > nw && double(span(frames)) > kSlack * double(best)) frames -= nw;
    return frames;
}

}  // namespace

bool forward_snake_residual_unit(const ComputeParams& params, Tensor* dst, std::string& error) {
    const Tensor* x = dst->src[0];
    const Tensor* dw = dst->src[2];
    const Tensor* p = dst->src[5];
    if (x->nb[1] % sizeof(float) != 0) {
        error = "snake_residual_unit: input rows must be whole floats apart";
        return false;
    }
    UnitJob job{};
    job.x = static_cast<const float*>(x->data);
    job.ldx = int64_t(x->nb[1] / sizeof(float));
    job.T = x->ne[0];
    job.C = x->ne[1];
    job.K = dw->ne[0];
    job.d = get_op_param<int32_t>(dst, 0);
    job.halo = (job.K - 1) * job.d;
    job.eps = get_op_param<float>(dst, 1);
    job.alpha1 = static_cast<const float*>(dst->src[1]->data);
    job.dw_bias = dst->src[3] ? static_cast<const float*>(dst->src[3]->data) : nullptr;
    job.alpha2 = static_cast<const float*>(dst->src[4]->data);
    job.p_bias = dst->src[6] ? static_cast<const float*>(dst->src[6]->data) : nullptr;
    job.then_scale = dst->src[7] ? static_cast<const float*>(dst->src[7]->data) : nullptr;
    job.then_shift = dst->src[8] ? static_cast<const float*>(dst->src[8]->data) : nullptr;
    job.then_alpha = dst->src[9] ? static_cast<const float*>(dst->src[9]->data) : nullptr;
    const Tensor* next = dst->src[10];
    job.next_bias = dst->src[11] ? static_cast<const float*>(dst->src[11]->data) : nullptr;
    job.next_alpha = dst->src[12] ? static_cast<const float*>(dst->src[12]->data) : nullptr;
    job.out = static_cast<float*>(dst->data);
    job.tiles = conv::tiles_for_cpu();
    job.snake = snake_for_cpu();
    job.ew = &elementwise_kernels_for_cpu();
    job.taps_snake = taps_snake_for_cpu();
    const int64_t mr = job.tiles.mr, nw = job.tiles.frames(), blocks = (job.C + mr - 1) / mr;
    job.frames = item_frames(job.T, job.C, nw, params.n_threads);
    job.ld = (job.frames + nw - 1) / nw * nw + kLineFloats;

    // The calling thread's scratch holds the weights every worker reads.
    const size_t dw_floats = size_t(job.C * job.K + kLineFloats), block_floats = size_t(blocks * mr * job.C);
    const size_t pointwise_floats = (next ? 2 : 1) * (block_floats + kLineFloats);
    float* weights = scratch_floats(Scratch::unit_weights, dw_floats + pointwise_floats);
    float* packed = round_up_lines(weights + job.C * job.K);
    float* packed_next = next ? round_up_lines(packed + block_floats) : nullptr;
    pack_depthwise(dw, job.C, job.K, weights);
    job.dw = weights;
    job.packed = packed;
    job.next = packed_next;
    ThreadPool& pool = ThreadPool::instance();
    pool.parallel_for(blocks, 1, params.n_threads, [&](int64_t begin, int64_t end) {
        float* row = scratch_floats(Scratch::conv_weight_row, size_t(job.C));
        for (int64_t b = begin; b < end; ++b) {
            pack_conv_block(p, 1, job.C, job.C, mr, b * mr, packed + b * mr * job.C, row);
            if (next) pack_conv_block(next, 1, job.C, job.C, mr, b * mr, packed_next + b * mr * job.C, row);
        }
    });
    const int64_t items = (job.T + job.frames - 1) / job.frames;
    pool.parallel_for(items, 1, params.n_threads, [&](int64_t begin, int64_t end) { unit_items(job, begin, end); });
    return true;
}

}  // namespace tensor::cpu
