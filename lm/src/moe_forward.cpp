/*
 * Builds the graph nodes for a mixture-of-experts feed-forward step; nothing is computed here. The
 * router's probabilities pick k experts per token, and their outputs are scaled by renormalised
 * weights and summed. When an expert runtime handles the layer, expert ids are first translated to
 * slot ids, and the products may be split in two so that late experts can still be read while the
 * first ones run.
 */
#include "moe_forward.h"

#include <vector>

namespace lm {

using tensor::Tensor;

namespace {

// The routed tensors one graph multiplies with: the layer's own, its bank of slots, or its window.
struct Experts {
    Tensor* gate;
    Tensor* up;
    Tensor* gate_up;
    Tensor* down;
};

// Either gate_up or the separate gate and up pair is used; expert_activations decides by whether
// gate_up is null.
Experts experts_of(const LayerWeights& l, bool window) {
    if (window) return {l.ffn_gate_exps_dec, l.ffn_up_exps_dec, l.ffn_gate_up_exps_dec, l.ffn_down_exps_dec};
    return {l.ffn_gate_exps, l.ffn_up_exps, l.ffn_gate_up_exps, l.ffn_down_exps};
}

// The chosen experts' weights [1, k, n], divided by their sum.
Tensor* expert_weights(tensor::Context* g, Tensor* probs, Tensor* ids, int64_t k, int64_t n) {
    Tensor* chosen = tensor::get_rows(g, tensor::reshape_3d(g, probs, 1, probs->ne[0], n), ids);
    Tensor* rows = tensor::reshape_2d(g, chosen, k, n);
    const std::vector<float> ones(size_t(k), 1.0f);
    // Multiplying by a row of k ones adds up each token's k probabilities. Chosen probabilities
    // 0.5 and 0.3 sum to 0.8 and become 0.625 and 0.375.
    Tensor* sum = tensor::mul_mat(g, tensor::new_constant_2d(g, tensor::Type::F32, k, 1, ones.data()), rows);
    return tensor::reshape_3d(g, tensor::div(g, rows, sum), 1, k, n);
}

// SwiGLU of each token's chosen experts: [n_ff_exp, k, n].
Tensor* expert_activations(tensor::Context* g, const Experts& w, Tensor* x, Tensor* ids) {
    if (!w.gate_up) {
        return tensor::swiglu_split(g, tensor::mul_mat_id(g, w.gate, x, ids), tensor::mul_mat_id(g, w.up, x, ids));
    }
    Tensor* both = tensor::mul_mat_id(g, w.gate_up, x, ids);
    const int64_t n_ff = both->ne[0] / 2;
    // The joined matrix yields gate values in the first half of each row and up values in the
    // second. With rows of 8 floats n_ff is 4, and the up view starts 16 bytes in; both views keep
    // the full row stride.
    Tensor* gate = tensor::view_3d(g, both, n_ff, both->ne[1], both->ne[2], both->nb[1], both->nb[2], 0);
    Tensor* up = tensor::view_3d(g, both, n_ff, both->ne[1], both->ne[2], both->nb[1], both->nb[2],
                                 size_t(n_ff) * sizeof(float));
    return tensor::swiglu_split(g, gate, up);
}

Tensor* expert_outputs(tensor::Context* g, const Experts& w, Tensor* x, Tensor* ids) {
    return tensor::mul_mat_id(g, w.down, expert_activations(g, w, x, ids), ids);
}

// Columns [first, first + count) of the slot ids [k, n].
Tensor* id_columns(tensor::Context* g, Tensor* ids, int64_t first, int64_t count) {
    return tensor::view_2d(g, ids, count, ids->ne[1], ids->nb[1], size_t(first) * ids->nb[0]);
}

// Requiring 0 < n < k leaves at least one expert position on each side of the split.
bool splits(const LayerWeights& l, const ExpertSlots& s, int32_t k) {
    const int n = s.runtime->matmul_split();
    return s.window && n > 0 && n < k && l.splittable_experts();
}

// The last matmul_split() positions' missing experts are read while the first positions' products
// run: the second half waits for the trigger that finishes those reads.
Tensor* split_outputs(tensor::Context* g, const Experts& w, Tensor* x, Tensor* slots, const ExpertSlots& s,
                      int32_t k) {
    const int n = s.runtime->matmul_split();
    // With k = 8 and a split of 2, this covers positions 0 to 5 and the second part covers 6 and
    // 7.
    Tensor* first = expert_outputs(g, w, x, id_columns(g, slots, 0, k - n));
    tensor::set_name(first, "ffn_moe_split_a");
    Tensor* trigger = s.runtime->build_deferred_trigger(g, slots, first, s.layer);
    tensor::set_name(trigger, "ffn_moe_deferred_read");
    // Takes its ids from the trigger rather than from slots: that data dependency is what makes
    // these products wait for the reads.
    Tensor* second = expert_outputs(g, w, x, id_columns(g, trigger, k - n, n));
    tensor::set_name(second, "ffn_moe_split_b");
    // Joining along the expert dimension restores the order of ids, so each output still meets its
    // own weight.
    return tensor::concat(g, first, second, 1);
}

}  // namespace

// k must be at least 1, or the sum below has no first term and the result stays null.
Tensor* moe_feed_forward(tensor::Context* g, const LayerWeights& l, Tensor* h, int32_t k, const ExpertSlots& slots) {
    const int64_t n_embd = h->ne[0], n = h->ne[1];
    Tensor* probs = tensor::soft_max(g, tensor::mul_mat(g, l.ffn_gate_inp, h));
    Tensor* ids = tensor::top_k(g, probs, k);
    // Uses the router's ids even when streaming, because probs is indexed by expert and not by
    // slot.
    Tensor* weights = expert_weights(g, probs, ids, k, n);
    Tensor* x = tensor::reshape_3d(g, h, n_embd, 1, n);
    const bool streamed = slots.runtime && slots.runtime->uses_layer(slots.layer);
    const Experts w = experts_of(l, streamed && slots.window);
    Tensor* experts;
    if (streamed) {
        Tensor* slot_ids = slots.runtime->build_slot_ids_tensor(g, ids, slots.layer);
        tensor::set_name(slot_ids, "ffn_moe_slots");
        experts = splits(l, slots, k) ? split_outputs(g, w, x, slot_ids, slots, k) : expert_outputs(g, w, x, slot_ids);
    } else {
        experts = expert_outputs(g, w, x, ids);
    }
    Tensor* weighted = tensor::mul(g, experts, weights);
    if (streamed) tensor::set_name(weighted, "ffn_moe_weighted");
    Tensor* out = nullptr;
    for (int32_t e = 0; e < k; ++e) {
        // Selects expert e for all tokens: the step from token to token is nb[2], and the offset
        // skips e experts.
        Tensor* part = tensor::view_2d(g, weighted, n_embd, n, weighted->nb[2], size_t(e) * weighted->nb[1]);
        out = out ? tensor::add(g, out, part) : part;
    }
    // With a single expert no addition creates a new tensor, so the copy keeps the result from
    // being a mere view of weighted.
    out = k == 1 ? tensor::cont(g, out) : out;
    if (streamed) tensor::set_name(out, "ffn_moe_out");
    return out;
}

}  // namespace lm
