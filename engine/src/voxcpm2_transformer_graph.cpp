#include <cmath>

#include "lm/common_log.h"
#include "voxcpm2_transformer.h"

namespace {

using tensor::Context;
using tensor::Tensor;

Tensor* norm(Context* ctx, Tensor* x, Tensor* weight, float eps) { return tensor::rms_norm_mul(ctx, x, weight, eps); }

struct Qkv {
    Tensor* q;  // [head_dim, n_heads, n]
    Tensor* k;  // [head_dim, n_kv_heads, n]
    Tensor* v;
};

// The rotary positions of queries at q_positions and keys at k_positions in a pass over `length` positions.
tensor::AttentionRope rope_of(const VoxCPM2TransformerConfig& c, const VoxCPM2TransformerWeights& w,
                              Tensor* q_positions, Tensor* k_positions, int64_t length) {
    tensor::AttentionRope r;
    r.q_positions = q_positions;
    r.k_positions = k_positions;
    r.factors = w.rope_freq_factors;
    r.n_dims = c.head_dim;
    r.mode = tensor::ROPE_TYPE_NEOX;
    r.n_ctx_orig = c.rope_train_ctx;
    r.freq_base = c.rope_theta;
    r.attn_factor = voxcpm2_rope_attn_factor(length, c.rope_train_ctx);
    return r;
}

// Rotary positions for heads [head_dim, heads, n] of a pass over `length` positions.
Tensor* rope(Context* ctx, const VoxCPM2TransformerConfig& c, const VoxCPM2TransformerWeights& w, Tensor* t,
             Tensor* positions, int64_t length) {
    if (c.no_rope) return t;
    const tensor::AttentionRope r = rope_of(c, w, positions, positions, length);
    return tensor::rope_ext(ctx, t, positions, r.factors, r.n_dims, r.mode, r.n_ctx_orig, r.freq_base, r.freq_scale,
                            r.ext_factor, r.attn_factor, r.beta_fast, r.beta_slow);
}

Tensor* heads(Context* ctx, Tensor* weight, Tensor* h, int64_t head_dim, int64_t n_heads) {
    return tensor::reshape_3d(ctx, tensor::mul_mat(ctx, weight, h), head_dim, n_heads, h->ne[1]);
}

// `count` heads [head_dim, count, n] of a stacked projection [heads * head_dim, n], from head `first` on.
Tensor* head_view(Context* ctx, Tensor* t, int64_t head_dim, int64_t first, int64_t count) {
    const size_t head = size_t(head_dim) * sizeof(float);
    return tensor::view_3d(ctx, t, head_dim, count, t->ne[1], head, t->nb[1], size_t(first) * head);
}

// The three projections in one product, and the queries and keys rotated in one pass: both see the
// same positions, so each head gets the bits it would get alone. Without positions they stay as
// projected, for an attention that rotates them itself.
Qkv project(Context* ctx, const VoxCPM2TransformerConfig& c, const VoxCPM2TransformerWeights& w,
            const VoxCPM2TransformerLayerWeights& l, Tensor* h, Tensor* positions, int64_t length) {
    Tensor* qkv = tensor::mul_mat_stacked(ctx, {l.attn_q, l.attn_k, l.attn_v}, h);
    const int64_t d = c.head_dim, nq = c.n_heads, nkv = c.n_kv_heads;
    Tensor* qk = qkv;
    if (!c.no_rope && positions) {
        Tensor* rotated = rope(ctx, c, w, head_view(ctx, qkv, d, 0, nq + nkv), positions, length);
        qk = tensor::reshape_2d(ctx, rotated, d * (nq + nkv), qkv->ne[1]);
    }
    return {head_view(ctx, qk, d, 0, nq), head_view(ctx, qk, d, nq, nkv), head_view(ctx, qkv, d, nq + nkv, nkv)};
}

// Attention of queries [head_dim, n_heads, n] over keys and values [head_dim, L, n_kv_heads],
// merged to [n_heads * head_dim, n]; finish_layer projects it.
Tensor* attend(Context* ctx, const VoxCPM2TransformerConfig& c, Tensor* q, Tensor* keys, Tensor* values, Tensor* mask,
               int64_t n) {
    Tensor* scores = tensor::mul_mat(ctx, keys, tensor::permute(ctx, q, 0, 2, 1, 3));  // [L, n, n_heads]
    tensor::mul_mat_set_prec(scores, tensor::Prec::F32);
    Tensor* probs = tensor::soft_max_ext(ctx, scores, mask, 1.0f / std::sqrt(float(c.head_dim)), 0.0f);
    Tensor* values_t = tensor::cont(ctx, tensor::transpose(ctx, values));  // [L, head_dim, n_kv_heads]
    Tensor* out = tensor::mul_mat(ctx, values_t, probs);                     // [head_dim, n, n_heads]
    out = tensor::cont(ctx, tensor::permute(ctx, out, 0, 2, 1, 3));
    return tensor::reshape_2d(ctx, out, int64_t(c.n_heads) * c.head_dim, n);
}

// The rest of a layer once the heads' attention is known: each projection adds the residual stream
// as it finishes its pieces.
Tensor* finish_layer(Context* ctx, const VoxCPM2TransformerConfig& c, const VoxCPM2TransformerLayerWeights& l,
                     Tensor* x, Tensor* heads) {
    x = tensor::mul_mat_add(ctx, l.attn_output, heads, x);
    Tensor* h = norm(ctx, x, l.ffn_norm, c.rms_norm_eps);
    Tensor* gated = tensor::mul_mat_swiglu(ctx, l.ffn_gate, l.ffn_up, h);
    return tensor::mul_mat_add(ctx, l.ffn_down, gated, x);
}

bool fail(const char* what) {
    lm::log_err("VoxCPM2Transformer: %s\n", what);
    return false;
}

bool check_input(Context* ctx, const VoxCPM2TransformerConfig& c, const VoxCPM2TransformerWeights& w, const Tensor* x,
                 bool check_width) {
    if (!ctx || !x) return fail("graph builder called without a context or an input");
    if (w.layers.empty()) return fail("graph builder called without weights");
    if (check_width && x->ne[0] != c.hidden_size) return fail("input width differs from the hidden size");
    return true;
}

// Cached attention of one layer: writes this pass's keys and values and attends over the
// earlier cache positions followed by the new ones taken from the graph.
Tensor* attention_forward_kv(Context* ctx, const VoxCPM2TransformerConfig& c, const VoxCPM2TransformerWeights& w,
                             int layer, Tensor* h, Tensor* positions, int start, int n, const VoxCPM2KVCache& cache,
                             Tensor* mask, std::vector<Tensor*>* writes) {
    const VoxCPM2TransformerLayerWeights& l = w.layers[size_t(layer)];
    const Qkv p = project(ctx, c, w, l, h, positions, int64_t(start) + n);
    if (writes) {
        writes->push_back(tensor::cpy(ctx, p.k, cache.get_k_write(ctx, layer, start, n)));
        writes->push_back(tensor::cpy(ctx, p.v, cache.get_v_write(ctx, layer, start, n)));
    }
    Tensor* keys = tensor::permute(ctx, p.k, 0, 2, 1, 3);
    Tensor* values = tensor::permute(ctx, p.v, 0, 2, 1, 3);
    if (start > 0) {
        keys = tensor::concat(ctx, cache.get_k(ctx, layer, start), keys, 1);
        values = tensor::concat(ctx, cache.get_v(ctx, layer, start), values, 1);
    }
    return attend(ctx, c, p.q, keys, values, n >= 2 ? mask : nullptr, n);
}

Tensor* forward_cached(Context* ctx, const VoxCPM2TransformerConfig& c, const VoxCPM2TransformerWeights& w, Tensor* x,
                       Tensor* positions, int start, int n, const VoxCPM2KVCache& cache, Tensor* mask,
                       std::vector<Tensor*>* writes) {
    if (int(w.layers.size()) > cache.n_layer || start < 0 || start + n > cache.max_length) {
        fail("cache positions or layers out of range");
        return nullptr;
    }
    for (size_t il = 0; il < w.layers.size(); ++il) {
        const VoxCPM2TransformerLayerWeights& l = w.layers[il];
        Tensor* h = norm(ctx, x, l.attn_norm, c.rms_norm_eps);
        Tensor* a = attention_forward_kv(ctx, c, w, int(il), h, positions, start, n, cache, mask, writes);
        x = finish_layer(ctx, c, l, x, a);
    }
    return norm(ctx, x, w.output_norm, c.rms_norm_eps);
}

// Whether the attention of a pass rotates its queries and keys itself as it reads them; the other
// forms take them rotated.
bool rotates_as_it_reads(const VoxCPM2TransformerConfig& c, const Tensor* mask) {
    return !c.no_rope && !c.use_flash_attn && (!mask || (mask->ne[2] == 1 && mask->ne[3] == 1));
}

// The heads' attention of queries [head_dim, n_heads, n] over every row's keys and values, merged
// to [n_heads * head_dim, n]; with `rope`, of queries and keys not yet rotated.
Tensor* attend_all(Context* ctx, const VoxCPM2TransformerConfig& c, const Qkv& p, Tensor* mask,
                   const tensor::AttentionRope* rope = nullptr) {
    const int64_t n = p.q->ne[2];
    const float scale = 1.0f / std::sqrt(float(c.head_dim));
    Tensor* keys = tensor::permute(ctx, p.k, 0, 2, 1, 3);
    Tensor* values = tensor::permute(ctx, p.v, 0, 2, 1, 3);
    if (c.use_flash_attn) {
        Tensor* a = tensor::flash_attn_ext(ctx, p.q, p.k, p.v, mask, scale, 0.0f, 0.0f);
        return tensor::reshape_2d(ctx, a, int64_t(c.n_heads) * c.head_dim, n);
    }
    if (mask && (mask->ne[2] != 1 || mask->ne[3] != 1)) return attend(ctx, c, p.q, keys, values, mask, n);
    // The same attention in one node: the scores and probabilities never leave the cache.
    Tensor* a = rope ? tensor::attention_rope(ctx, p.q, keys, values, mask, scale, *rope)
                     : tensor::attention(ctx, p.q, keys, values, mask, scale);
    return tensor::reshape_2d(ctx, a, int64_t(c.n_heads) * c.head_dim, n);
}

// The kept rows of x [hidden, n] as a matrix of their own.
Tensor* kept_rows(Context* ctx, Tensor* x, const VoxCPM2KeptRows& kept) {
    Tensor* rows = tensor::view_3d(ctx, x, x->ne[0], kept.count, kept.planes, x->nb[1],
                                   x->nb[1] * size_t(kept.plane_stride), x->nb[1] * size_t(kept.first));
    return tensor::reshape_2d(ctx, tensor::cont(ctx, rows), x->ne[0], int64_t(kept.count) * kept.planes);
}

// A last layer that forms only the kept rows: keys and values still come from every row.
Tensor* last_layer_kept(Context* ctx, const VoxCPM2TransformerConfig& c, const VoxCPM2TransformerWeights& w,
                        const VoxCPM2TransformerLayerWeights& l, Tensor* x, Tensor* h, Tensor* positions,
                        const VoxCPM2KeptRows& kept) {
    const int64_t n = x->ne[1];
    const int64_t d = c.head_dim, nkv = c.n_kv_heads;
    Tensor* kv = tensor::mul_mat_stacked(ctx, {l.attn_k, l.attn_v}, h);
    Tensor* q = heads(ctx, l.attn_q, kept_rows(ctx, h, kept), d, c.n_heads);
    Tensor* k = head_view(ctx, kv, d, 0, nkv);
    Tensor* v = head_view(ctx, kv, d, nkv, nkv);
    if (rotates_as_it_reads(c, kept.mask)) {
        const tensor::AttentionRope r = rope_of(c, w, kept.positions, positions, n);
        return finish_layer(ctx, c, l, kept_rows(ctx, x, kept), attend_all(ctx, c, {q, k, v}, kept.mask, &r));
    }
    const Qkv p = {rope(ctx, c, w, q, kept.positions, n), rope(ctx, c, w, k, positions, n), v};
    return finish_layer(ctx, c, l, kept_rows(ctx, x, kept), attend_all(ctx, c, p, kept.mask));
}

// Kept rows inside the input, with their positions, and with their mask rows when the pass has a mask.
bool kept_rows_fit(const VoxCPM2KeptRows& kept, int64_t n, const Tensor* mask) {
    const int64_t rows = int64_t(kept.count) * kept.planes;
    return kept.count > 0 && kept.planes > 0 && kept.first >= 0 && kept.positions && kept.positions->ne[0] == rows &&
           (mask == nullptr) == (kept.mask == nullptr) &&
           kept.first + kept.count + int64_t(kept.plane_stride) * (kept.planes - 1) <= n &&
           (kept.planes == 1 || kept.plane_stride >= kept.count);
}

}  // namespace

Tensor* voxcpm2_transformer_forward(Context* ctx, const VoxCPM2TransformerConfig& c,
                                    const VoxCPM2TransformerWeights& w, Tensor* x, Tensor* positions, Tensor* mask,
                                    const VoxCPM2KeptRows* kept) {
    if (!check_input(ctx, c, w, x, true)) return nullptr;
    const int64_t n = std::max<int64_t>(1, x->ne[1]);
    if (kept && !kept_rows_fit(*kept, n, mask)) {
        return fail("kept rows outside the input, or without their positions or mask rows"), nullptr;
    }
    if (!positions) positions = voxcpm2_build_positions(ctx, int(n));
    const bool rotates = rotates_as_it_reads(c, mask);
    const tensor::AttentionRope r = rope_of(c, w, positions, positions, n);
    for (size_t il = 0; il < w.layers.size(); ++il) {
        const VoxCPM2TransformerLayerWeights& l = w.layers[il];
        Tensor* h = norm(ctx, x, l.attn_norm, c.rms_norm_eps);
        if (kept && il + 1 == w.layers.size()) {
            x = last_layer_kept(ctx, c, w, l, x, h, positions, *kept);
        } else {
            const Qkv p = project(ctx, c, w, l, h, rotates ? nullptr : positions, n);
            x = finish_layer(ctx, c, l, x, attend_all(ctx, c, p, mask, rotates ? &r : nullptr));
        }
    }
    return norm(ctx, x, w.output_norm, c.rms_norm_eps);
}

Tensor* voxcpm2_transformer_forward_prefill(Context* ctx, const VoxCPM2TransformerConfig& c,
                                            const VoxCPM2TransformerWeights& w, Tensor* x, int start, int n_tokens,
                                            const VoxCPM2KVCache& cache, Tensor* attention_mask,
                                            std::vector<Tensor*>* writes) {
    if (!check_input(ctx, c, w, x, true)) return nullptr;
    if (n_tokens < 1) return fail("prefill of no tokens"), nullptr;
    if (n_tokens >= 2 && !attention_mask) return fail("prefill of several tokens without a mask"), nullptr;
    return forward_cached(ctx, c, w, x, voxcpm2_build_positions(ctx, n_tokens, start), start, n_tokens, cache,
                          attention_mask, writes);
}

Tensor* voxcpm2_transformer_forward_step(Context* ctx, const VoxCPM2TransformerConfig& c,
                                         const VoxCPM2TransformerWeights& w, Tensor* x, int position,
                                         const VoxCPM2KVCache& cache, std::vector<Tensor*>* writes) {
    if (!check_input(ctx, c, w, x, false)) return nullptr;
    if (tensor::nelements(x) != c.hidden_size) return fail("step input is not one token of the hidden size"), nullptr;
    x = tensor::reshape_2d(ctx, x, c.hidden_size, 1);
    const int32_t pos = position;
    Tensor* positions = tensor::new_constant_1d(ctx, tensor::Type::I32, 1, &pos);
    Tensor* out = forward_cached(ctx, c, w, x, positions, position, 1, cache, nullptr, writes);
    return out ? tensor::reshape_1d(ctx, out, c.hidden_size) : nullptr;
}
