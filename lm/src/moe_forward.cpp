#include "moe_forward.h"

#include <vector>

namespace lm {

using tensor::Tensor;

namespace {

// The chosen experts' weights [1, k, n], divided by their sum.
Tensor* expert_weights(tensor::Context* g, Tensor* probs, Tensor* ids, int64_t k, int64_t n) {
    Tensor* chosen = tensor::get_rows(g, tensor::reshape_3d(g, probs, 1, probs->ne[0], n), ids);
    Tensor* rows = tensor::reshape_2d(g, chosen, k, n);
    const std::vector<float> ones(size_t(k), 1.0f);
    Tensor* sum = tensor::mul_mat(g, tensor::new_constant_2d(g, tensor::Type::F32, k, 1, ones.data()), rows);
    return tensor::reshape_3d(g, tensor::div(g, rows, sum), 1, k, n);
}

// SwiGLU of each token's chosen experts: [n_ff_exp, k, n].
Tensor* expert_activations(tensor::Context* g, const LayerWeights& l, Tensor* x, Tensor* ids) {
    if (!l.ffn_gate_up_exps) {
        return tensor::swiglu_split(g, tensor::mul_mat_id(g, l.ffn_gate_exps, x, ids),
                                    tensor::mul_mat_id(g, l.ffn_up_exps, x, ids));
    }
    Tensor* both = tensor::mul_mat_id(g, l.ffn_gate_up_exps, x, ids);
    const int64_t n_ff = both->ne[0] / 2;
    Tensor* gate = tensor::view_3d(g, both, n_ff, both->ne[1], both->ne[2], both->nb[1], both->nb[2], 0);
    Tensor* up = tensor::view_3d(g, both, n_ff, both->ne[1], both->ne[2], both->nb[1], both->nb[2],
                                 size_t(n_ff) * sizeof(float));
    return tensor::swiglu_split(g, gate, up);
}

}  // namespace

Tensor* moe_feed_forward(tensor::Context* g, const LayerWeights& l, Tensor* h, int32_t k) {
    const int64_t n_embd = h->ne[0], n = h->ne[1];
    Tensor* probs = tensor::soft_max(g, tensor::mul_mat(g, l.ffn_gate_inp, h));
    Tensor* ids = tensor::top_k(g, probs, k);
    Tensor* weights = expert_weights(g, probs, ids, k, n);
    Tensor* x = tensor::reshape_3d(g, h, n_embd, 1, n);
    Tensor* experts = tensor::mul_mat_id(g, l.ffn_down_exps, expert_activations(g, l, x, ids), ids);
    Tensor* weighted = tensor::mul(g, experts, weights);
    Tensor* out = nullptr;
    for (int32_t e = 0; e < k; ++e) {
        Tensor* part = tensor::view_2d(g, weighted, n_embd, n, weighted->nb[2], size_t(e) * weighted->nb[1]);
        out = out ? tensor::add(g, out, part) : part;
    }
    return k == 1 ? tensor::cont(g, out) : out;
}

}  // namespace lm
