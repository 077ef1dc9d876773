/*
 * Turns a map of named tensors into the weight struct the graph builders read. Binding settles the
 * layer count, finds the output norm, and then collects the layers in order. Layer 0's shapes then
 * overwrite the widths in the caller's config, and every layer is checked against them. On failure
 * it logs and returns false, leaving config and weights possibly half filled, so use them only
 * after true.
 */
#include "voxcpm2_transformer.h"

#include <cmath>

#include "lm/common_log.h"

namespace {

using tensor::Tensor;

// Absence is not an error here: the layer count uses null as its stop signal, while binding logs
// it.
Tensor* find(const TensorMap& tensors, const std::string& name) {
    const auto it = tensors.find(name);
    return it == tensors.end() ? nullptr : it->second;
}

// Prefix "p", layer 3 and "attn_q" give "p.blk.3.attn_q.weight".
std::string layer_name(const std::string& prefix, int i, const char* what) {
    return prefix + ".blk." + std::to_string(i) + "." + what + ".weight";
}

// Looks up the nine tensors of one layer, logging each absent one; false if any was absent.
bool bind_layer(const TensorMap& tensors, const std::string& prefix, int i, VoxCPM2TransformerLayerWeights& l) {
    struct Slot {
        const char* name;
        Tensor** target;
    };
    const Slot slots[] = {
        {"attn_norm", &l.attn_norm}, {"attn_q", &l.attn_q},     {"attn_k", &l.attn_k},
        {"attn_v", &l.attn_v},       {"attn_output", &l.attn_output}, {"ffn_norm", &l.ffn_norm},
        {"ffn_gate", &l.ffn_gate},   {"ffn_up", &l.ffn_up},     {"ffn_down", &l.ffn_down},
    };
    bool complete = true;
    for (const Slot& s : slots) {
        const std::string name = layer_name(prefix, i, s.name);
        *s.target = find(tensors, name);
        // Carries on after a miss so that one run logs every absent tensor of the layer.
        if (!*s.target) {
            lm::log_err("VoxCPM2Transformer: missing tensor %s\n", name.c_str());
            complete = false;
        }
    }
    return complete;
}

// ne[0] is the input width and ne[1] the output width. Dereferences t, so call it only on bound
// tensors.
bool is_matrix(const Tensor* t, int64_t rows_in, int64_t rows_out) {
    return t->ne[0] == rows_in && t->ne[1] == rows_out && t->ne[2] == 1 && t->ne[3] == 1;
}

// Every layer must have layer 0's shapes: a bad file is refused here, not deep inside a graph.
bool check_layer(const VoxCPM2TransformerConfig& c, const VoxCPM2TransformerLayerWeights& l, const std::string& p) {
    // Widened before multiplying, so the product cannot overflow 32 bits.
    const int64_t h = c.hidden_size, q_width = int64_t(c.n_heads) * c.head_dim;
    // The remainders must be zero before the divisions below, which would otherwise round a bad
    // width down to a plausible head size. The caller has already ruled out head counts of zero.
    if (l.attn_q->ne[0] != h || l.attn_k->ne[0] != h || l.attn_v->ne[0] != h || l.attn_q->ne[1] % c.n_heads != 0 ||
        l.attn_k->ne[1] % c.n_kv_heads != 0 || l.attn_v->ne[1] % c.n_kv_heads != 0) {
        lm::log_err("VoxCPM2Transformer: invalid attention projection shapes for %s\n", p.c_str());
        return false;
    }
    const int64_t q = l.attn_q->ne[1] / c.n_heads, k = l.attn_k->ne[1] / c.n_kv_heads;
    const int64_t v = l.attn_v->ne[1] / c.n_kv_heads;
    // With 16 heads, 2 key/value heads and head_dim 64, q is 1024 / 16 and k and v are 128 / 2,
    // all 64.
    if (q != k || q != v || q != c.head_dim) {
        lm::log_err("VoxCPM2Transformer: Q/K/V head_dim mismatch for %s: q=%d k=%d v=%d\n", p.c_str(), int(q), int(k),
                    int(v));
        return false;
    }
    if (!is_matrix(l.attn_output, q_width, h)) {
        lm::log_err(
            "VoxCPM2Transformer: attention output projection shape mismatch for %s: got [%lld, %lld], expected [%d, "
            "%d]\n",
            p.c_str(), (long long)l.attn_output->ne[0], (long long)l.attn_output->ne[1], int(q_width), int(h));
        return false;
    }
    if (!is_matrix(l.ffn_gate, h, c.intermediate_size) || !is_matrix(l.ffn_up, h, c.intermediate_size) ||
        !is_matrix(l.ffn_down, c.intermediate_size, h)) {
        lm::log_err("VoxCPM2Transformer: FFN down projection shape mismatch for %s\n", p.c_str());
        return false;
    }
    // Only the element count matters here, not how the dimensions are arranged.
    for (const Tensor* norm : {l.attn_norm, l.ffn_norm}) {
        if (tensor::nelements(norm) != h) {
            lm::log_err("VoxCPM2Transformer: norm shape mismatch for %s\n", p.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

VoxCPM2TransformerWeights::~VoxCPM2TransformerWeights() { reset(); }

// Frees only the rope buffer and context; layer tensors are merely forgotten. Nulling the pointers
// lets the destructor call this again without a double free.
void VoxCPM2TransformerWeights::reset() {
    tensor::backend_buffer_free(rope_buffer);
    rope_buffer = nullptr;
    tensor::free(rope_ctx);
    rope_ctx = nullptr;
    rope_freq_factors = nullptr;
    output_norm = nullptr;
    layers.clear();
}

// Stops at the first gap: layers 0, 1 and 3 count as 2.
int voxcpm2_infer_layer_count(const TensorMap& tensors, const std::string& prefix) {
    int n = 0;
    while (find(tensors, layer_name(prefix, n, "attn_norm"))) ++n;
    return n;
}

bool voxcpm2_bind_transformer_weights(const TensorMap& tensors, const std::string& prefix,
                                      VoxCPM2TransformerConfig& config, VoxCPM2TransformerWeights& weights) {
    // A positive count is a demand: fewer layers in the map fail the binding, and extra ones are
    // ignored.
    if (config.n_layer <= 0) config.n_layer = voxcpm2_infer_layer_count(tensors, prefix);
    if (config.n_layer <= 0) {
        lm::log_err("VoxCPM2Transformer: no %s.blk.* layers found\n", prefix.c_str());
        return false;
    }
    weights.layers.clear();
    const std::string norm = prefix + ".norm.weight", output_norm = prefix + ".output_norm.weight";
    weights.output_norm = find(tensors, norm);
    if (!weights.output_norm) weights.output_norm = find(tensors, output_norm);
    if (!weights.output_norm) {
        lm::log_err("VoxCPM2Transformer: missing tensor %s or %s\n", norm.c_str(), output_norm.c_str());
        return false;
    }
    // Grown layer by layer: a file claiming a huge layer count fails at its first missing layer
    // instead of asking for memory for all of them.
    for (int i = 0; i < config.n_layer; ++i) {
        VoxCPM2TransformerLayerWeights layer;
        if (!bind_layer(tensors, prefix, i, layer)) return false;
        weights.layers.push_back(layer);
    }
    const VoxCPM2TransformerLayerWeights& first = weights.layers[0];
    // The sign tests come first so that the remainder never divides by zero.
    if (config.n_heads <= 0 || config.n_kv_heads <= 0 || first.attn_q->ne[1] % config.n_heads != 0) {
        lm::log_err("VoxCPM2Transformer: invalid attention projection shapes for %s\n", prefix.c_str());
        return false;
    }
    config.hidden_size = int32_t(first.attn_q->ne[0]);
    config.head_dim = int32_t(first.attn_q->ne[1] / config.n_heads);
    config.intermediate_size = int32_t(first.ffn_gate->ne[1]);
    // Includes layer 0, since only its query and gate widths have been read so far.
    for (const VoxCPM2TransformerLayerWeights& l : weights.layers) {
        if (!check_layer(config, l, prefix)) return false;
    }
    if (tensor::nelements(weights.output_norm) != config.hidden_size) {
        lm::log_err("VoxCPM2Transformer: norm shape mismatch for %s\n", prefix.c_str());
        return false;
    }
    return true;
}
