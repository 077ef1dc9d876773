#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "context.h"
#include "env_switch.h"
#include "fw_probe.h"
#include "log_internal.h"
#include "moe_forward.h"

namespace lm {

namespace {

using tensor::Tensor;

constexpr size_t kGraphBudget = 16384;
// Ubatches of up to this many tokens attend in one node per layer, which reads the cached keys and
// values where they lie; longer ones use two products, for which the values are transposed.
constexpr int32_t kFusedAttentionTokens = 32;

struct ScratchContext {
    tensor::Context* ctx = tensor::init({0, nullptr, true});
    ~ScratchContext() { tensor::free(ctx); }
};

Tensor* linear(tensor::Context* g, Tensor* w, Tensor* b, Tensor* x) {
    Tensor* y = tensor::mul_mat(g, w, x);
    return b ? tensor::add(g, y, b) : y;
}

Tensor* residual(tensor::Context* g, Tensor* x, Tensor* branch, float scale) {
    return tensor::add(g, x, scale != 0.0f ? tensor::scale(g, branch, scale) : branch);
}

// residual(x, linear(w, bias, in), scale); in one node when the projection has no bias.
Tensor* residual_projected(tensor::Context* g, Tensor* x, Tensor* w, Tensor* bias, Tensor* in, float scale) {
    if (bias) return residual(g, x, linear(g, w, bias, in), scale);
    return tensor::mul_mat_add(g, w, in, x, scale != 0.0f ? scale : 1.0f);
}

Tensor* rope_factors(const Context& ctx) {
    const Model& m = *ctx.model;
    if (m.rope_freqs) return m.rope_freqs;
    return ctx.params.n_ctx > m.hp.n_ctx_orig ? m.rope_long : m.rope_short;
}

// Causal mask over positions 0 .. p0+n-1 for the n new tokens.
Tensor* causal_mask(tensor::Context* g, const UBatch& ub, int64_t n_kv) {
    std::vector<float> mask(size_t(n_kv * ub.n), 0.0f);
    for (int32_t r = 0; r < ub.n; ++r) {
        for (int64_t j = ub.p0 + r + 1; j < n_kv; ++j) mask[size_t(r * n_kv + j)] = -INFINITY;
    }
    return tensor::new_constant_2d(g, tensor::Type::F32, n_kv, ub.n, mask.data());
}

struct LayerInputs {
    Tensor* pos;
    Tensor* mask;
    Tensor* factors;
    int64_t n_kv;
};

struct Projections {
    Tensor* q;  // [hd, n_head, n]
    Tensor* k;  // [hd, n_head_kv, n]
    Tensor* v;  // [hd * n_head_kv, n]
};

// The queries, keys and values of a layer, the first two rotated. Without biases the three come
// from one stacked product and the queries and keys rotate in one pass: each head has the bits it
// would have alone.
Projections project(const Context& ctx, tensor::Context* g, const LayerWeights& l, Tensor* h, const LayerInputs& in,
                    int64_t n) {
    const Hparams& hp = ctx.model->hp;
    const int64_t hd = hp.head_dim;
    const auto rope = [&](Tensor* x) {
        return tensor::rope_ext(g, x, in.pos, in.factors, int(hp.n_rot), hp.rope_type, int(hp.n_ctx_orig),
                                hp.rope_freq_base, hp.rope_freq_scale, 0.0f, hp.rope_attn_factor, 32.0f, 1.0f);
    };
    if (l.bq || l.bk || l.bv || l.wk->type != l.wq->type || l.wv->type != l.wq->type) {
        return {rope(tensor::reshape_3d(g, linear(g, l.wq, l.bq, h), hd, hp.n_head, n)),
                rope(tensor::reshape_3d(g, linear(g, l.wk, l.bk, h), hd, hp.n_head_kv, n)), linear(g, l.wv, l.bv, h)};
    }
    Tensor* qkv = tensor::mul_mat_stacked(g, {l.wq, l.wk, l.wv}, h);
    const size_t head = size_t(hd) * sizeof(float);
    Tensor* qk = rope(tensor::view_3d(g, qkv, hd, hp.n_head + hp.n_head_kv, n, head, qkv->nb[1], 0));
    return {tensor::view_3d(g, qk, hd, hp.n_head, n, qk->nb[1], qk->nb[2], 0),
            tensor::view_3d(g, qk, hd, hp.n_head_kv, n, qk->nb[1], qk->nb[2], size_t(hp.n_head) * qk->nb[1]),
            tensor::view_2d(g, qkv, hd * hp.n_head_kv, n, qkv->nb[1], size_t(hp.n_head + hp.n_head_kv) * head)};
}

// Attention of one layer: projects, rotates, stores this batch's keys and values, attends, and adds
// the output projection to the residual stream x.
Tensor* attention(Context& ctx, tensor::Context* g, tensor::Graph* graph, const UBatch& ub, int il, Tensor* h,
                  const LayerInputs& in, Tensor* x) {
    const Hparams& hp = ctx.model->hp;
    const LayerWeights& l = ctx.model->layers[size_t(il)];
    const int64_t hd = hp.head_dim, n = ub.n, kv_width = hd * hp.n_head_kv;
    const Projections p = project(ctx, g, l, h, in, n);

    Tensor* k_cache = ctx.memory.k[size_t(il)];
    Tensor* v_cache = ctx.memory.v[size_t(il)];
    const auto slot = [&](Tensor* cache) {
        return tensor::view_2d(g, cache, kv_width, n, cache->nb[1], size_t(ub.p0) * cache->nb[1]);
    };
    Tensor* k_slot = slot(k_cache);
    // The writes run before the attention reads, which see them through views of the caches.
    tensor::build_forward_expand(
        graph, tensor::cpy(g, p.k, tensor::view_3d(g, k_slot, hd, hp.n_head_kv, n, size_t(hd) * k_slot->nb[0],
                                                    k_slot->nb[1], 0)));
    tensor::build_forward_expand(graph, tensor::cpy(g, p.v, slot(v_cache)));

    // [hd, n_kv, n_head_kv]: a head's rows, position by position.
    const auto stored = [&](Tensor* cache) {
        return tensor::view_3d(g, cache, hd, in.n_kv, hp.n_head_kv, cache->nb[1], size_t(hd) * cache->nb[0], 0);
    };
    Tensor* keys = stored(k_cache);
    Tensor* values = stored(v_cache);
    const float scale = 1.0f / std::sqrt(float(hd));
    Tensor* merged;
    if (n <= kFusedAttentionTokens && k_cache->type == v_cache->type) {
        merged = tensor::attention(g, p.q, keys, values, in.mask, scale);
    } else {
        Tensor* kq = tensor::mul_mat(g, keys, tensor::permute(g, p.q, 0, 2, 1, 3));
        kq = tensor::soft_max_ext(g, kq, in.mask, scale, 0.0f);
        Tensor* kqv = tensor::mul_mat(g, tensor::cont(g, tensor::transpose(g, values)), kq);  // [hd, n, n_head]
        merged = tensor::cont(g, tensor::permute(g, kqv, 0, 2, 1, 3));
    }
    return residual_projected(g, x, l.wo, l.bo, tensor::reshape_2d(g, merged, hd * hp.n_head, n), hp.residual_scale);
}

// The dense feed-forward of h added to the residual stream x.
Tensor* feed_forward(const LayerWeights& l, tensor::Context* g, Tensor* h, Tensor* x, float scale) {
    if (!l.b_gate && !l.b_up && l.ffn_gate->type == l.ffn_up->type && tensor::are_same_shape(l.ffn_gate, l.ffn_up)) {
        return residual_projected(g, x, l.ffn_down, l.b_down, tensor::mul_mat_swiglu(g, l.ffn_gate, l.ffn_up, h),
                                  scale);
    }
    Tensor* gate = linear(g, l.ffn_gate, l.b_gate, h);
    Tensor* up = linear(g, l.ffn_up, l.b_up, h);
    return residual_projected(g, x, l.ffn_down, l.b_down, tensor::swiglu_split(g, gate, up), scale);
}

struct Inputs {
    Tensor* x;
    Tensor* embeddings;  // the rows before the embedding scale, kept as an output; null unless dumped
};

Inputs build_inputs(const Context& ctx, tensor::Context* g, tensor::Graph* graph, const UBatch& ub) {
    static const bool dump_inp_embd = env_switch("ZV_DUMP_INP_EMBD");
    const Model& m = *ctx.model;
    Tensor* x;
    if (ub.tokens) {
        Tensor* ids = tensor::new_constant_1d(g, tensor::Type::I32, ub.n, ub.tokens);
        x = tensor::get_rows(g, m.tok_embd, ids);
    } else {
        x = tensor::new_constant_2d(g, tensor::Type::F32, m.hp.n_embd, ub.n, ub.embd);
    }
    Inputs in{x, nullptr};
    if (dump_inp_embd) {
        in.embeddings = x;
        tensor::set_output(in.embeddings);
        tensor::build_forward_expand(graph, in.embeddings);
    }
    if (m.hp.embedding_scale != 0.0f) in.x = tensor::scale(g, x, m.hp.embedding_scale);
    return in;
}

// The layer's feed-forward of h, dense or by experts, added to the residual stream x.
Tensor* feed_forward(const Context& ctx, const UBatch& ub, int il, tensor::Context* g, Tensor* h, Tensor* x) {
    const LayerWeights& l = ctx.model->layers[size_t(il)];
    const float scale = ctx.model->hp.residual_scale;
    if (!l.ffn_gate_inp) return feed_forward(l, g, h, x, scale);
    moe_slot_runtime* runtime = ctx.moe_runtime.get();
    const bool window = runtime && runtime->decode_window() > 0 && runtime->window_max_rows() >= ub.n;
    return residual(g, x, moe_feed_forward(g, l, h, n_expert_used(&ctx), {runtime, window, il}), scale);
}

// With the look-ahead on, one-token ubatches apply the next layer's router to this layer's FFN
// input, and the runtime reads the experts it predicts while this layer computes.
void predict_next_layer(const Context& ctx, tensor::Context* g, tensor::Graph* graph, const UBatch& ub, int il,
                        Tensor* h) {
    moe_slot_runtime* runtime = ctx.moe_runtime.get();
    if (!runtime) return;
    const Model& m = *ctx.model;
    const bool next = size_t(il) + 1 < m.layers.size() && m.layers[size_t(il) + 1].ffn_gate_inp;
    if (!runtime->lookahead_prefetch_enabled() || ub.n != 1 || !next) {
        runtime->set_lookahead_pred(nullptr);
        return;
    }
    Tensor* logits = tensor::mul_mat(g, m.layers[size_t(il) + 1].ffn_gate_inp, h);
    tensor::set_name(logits, "prefetch_router_logits");
    const int depth = std::min<int>(runtime->lookahead_prefetch_depth(), int(logits->ne[0]));
    Tensor* top = tensor::top_k(g, logits, depth);
    tensor::set_name(top, "prefetch_topk");
    tensor::build_forward_expand(graph, top);
    runtime->set_lookahead_pred(top);
}

// Parked expert memory is taken back before a ubatch uses it; false when that fails.
bool unpark_experts(Context& ctx) {
    if (!ctx.moe_runtime) return true;
    try {
        ctx.moe_runtime->ensure_unparked();
        return true;
    } catch (const std::exception& e) {
        LM_LOG_ERROR("decode: %s", e.what());
        return false;
    }
}

int32_t compute(Context& ctx, tensor::Context* g, tensor::Graph* graph, int n_threads) {
    if (!tensor::gallocr_alloc_graph(ctx.galloc, graph)) {
        LM_LOG_ERROR("decode: failed to allocate the compute graph");
        return -2;
    }
    tensor::backend_cpu_set_n_threads(ctx.backend, n_threads);
    if (tensor::backend_graph_compute(ctx.backend, graph) != tensor::Status::SUCCESS) {
        LM_LOG_ERROR("decode: graph compute failed");
        return -3;
    }
    return 0;
}

}  // namespace

int32_t run_ubatch(Context& ctx, const UBatch& ub, float* hidden, float* inputs) {
    const bool unparked = unpark_experts(ctx);
    const FwProbeGuard probe(ub.n, GRAPH_TYPE_DEFAULT, ctx.moe_runtime.get());
    if (!unparked) return -3;
    const Model& m = *ctx.model;
    ScratchContext scratch;
    tensor::Context* g = scratch.ctx;
    tensor::Graph* graph = tensor::new_graph_custom(g, kGraphBudget, false);

    std::vector<int32_t> positions(size_t(ub.n));
    for (int32_t i = 0; i < ub.n; ++i) positions[size_t(i)] = ub.p0 + i;
    LayerInputs in;
    in.n_kv = int64_t(ub.p0) + ub.n;
    in.pos = tensor::new_constant_1d(g, tensor::Type::I32, ub.n, positions.data());
    in.mask = causal_mask(g, ub, in.n_kv);
    in.factors = rope_factors(ctx);

    const Inputs inputs_of = build_inputs(ctx, g, graph, ub);
    Tensor* x = inputs_of.x;
    for (int il = 0; il < int(m.hp.n_layer); ++il) {
        const LayerWeights& l = m.layers[size_t(il)];
        Tensor* h = tensor::rms_norm_mul(g, x, l.attn_norm, m.hp.eps);
        x = attention(ctx, g, graph, ub, il, h, in, x);
        h = tensor::rms_norm_mul(g, x, l.ffn_norm, m.hp.eps);
        predict_next_layer(ctx, g, graph, ub, il, h);
        x = feed_forward(ctx, ub, il, g, h, x);
    }
    Tensor* out = tensor::rms_norm_mul(g, x, m.output_norm, m.hp.eps);
    tensor::set_output(out);
    tensor::build_forward_expand(graph, out);
    if (tensor::context_error(g) || tensor::graph_overflowed(graph)) {
        LM_LOG_ERROR("decode: cannot build the compute graph");
        return -3;
    }
    const int n_threads = ub.n == 1 ? ctx.params.n_threads : ctx.params.n_threads_batch;
    const int32_t code = compute(ctx, g, graph, n_threads);
    if (code != 0) return code;
    const size_t bytes = size_t(ub.n) * m.hp.n_embd * sizeof(float);
    tensor::backend_tensor_get(out, hidden, 0, bytes);
    if (inputs && inputs_of.embeddings) tensor::backend_tensor_get(inputs_of.embeddings, inputs, 0, bytes);
    return 0;
}

bool compute_logits(Context& ctx, const float* hidden, int32_t n_rows, float* logits) {
    const Model& m = *ctx.model;
    ScratchContext scratch;
    tensor::Context* g = scratch.ctx;
    tensor::Graph* graph = tensor::new_graph(g);
    Tensor* h = tensor::new_constant_2d(g, tensor::Type::F32, m.hp.n_embd, n_rows, hidden);
    Tensor* out = tensor::mul_mat(g, m.output ? m.output : m.tok_embd, h);
    if (m.hp.logit_scale != 0.0f) out = tensor::scale(g, out, 1.0f / m.hp.logit_scale);
    tensor::set_output(out);
    tensor::build_forward_expand(graph, out);
    if (compute(ctx, g, graph, ctx.params.n_threads_batch) != 0) return false;
    return tensor::backend_tensor_get(out, logits, 0, size_t(n_rows) * size_t(m.n_vocab) * sizeof(float));
}

}  // namespace lm
