/*
 * Loads or adopts the encoder's weights and adds its graph to a caller's context. Loading goes
 * through bind_from_store, which reads settings, binds tensors and rope factors and ends in
 * validate_weights, whose shape checks the forward calls build on. forward_sequence calls
 * forward_patch once per patch and gathers the outputs as columns. The forward calls only build
 * nodes; the values exist once the caller has run the graph.
 */
#include "voxcpm2_localenc.h"

#include <vector>

#include "lm/common_log.h"
#include "voxcpm2_setting_ranges.h"

namespace {

using tensor::Context;
using tensor::Tensor;

constexpr int32_t kMaxSeqLen = 4096;

// Tested against the file's metadata before any setting is copied into the config, so an
// out-of-range number is refused before it is used as a size.
constexpr VoxCPM2SettingRange kSettings[] = {
    kVoxCPM2PatchSizeRange,
    kVoxCPM2FeatDimRange,
    {"voxcpm.locenc.n_layer", 0, 512},  // 0: as many layers as the file holds
    {"voxcpm.locenc.n_embd", 1, 65536},
    kVoxCPM2RopeLongFactorRange,
};

// One null among these matrices makes validate_weights refuse the whole stack.
bool has_layer_matrices(const VoxCPM2TransformerLayerWeights& l) {
    return l.attn_q && l.attn_k && l.attn_v && l.attn_output && l.ffn_gate && l.ffn_up && l.ffn_down;
}

}  // namespace

bool LocEncModel::init_from_gguf(const std::string& path, tensor::Backend* backend_in) {
    free();
    if (!backend_in) {
        lm::log_err("LocEncModel: backend is null\n");
        return false;
    }
    // Stored only after free(), which resets the backend too.
    backend = backend_in;
    store = std::make_unique<VoxCPM2GGUFWeightStore>();
    // A store that loads but does not bind is dropped as well, so a refused file leaves the model
    // in its default state.
    if (!store->load(path, backend, {"locenc."}) || !bind_from_store()) {
        free();
        return false;
    }
    const VoxCPM2TransformerConfig& t = config.transformer;
    lm::log_inf("LocEncModel: loaded layers=%d hidden=%d feat_dim=%d patch_size=%d\n", t.n_layer, t.hidden_size,
                config.feat_dim, config.patch_size);
    return true;
}

bool LocEncModel::init_manual(const VoxCPM2LocEncConfig& cfg, Tensor* in_proj_weight, Tensor* in_proj_bias,
                              Tensor* cls_token, const VoxCPM2TransformerWeights& transformer_weights) {
    free();
    config = cfg;
    weights.in_proj_weight = in_proj_weight;
    weights.in_proj_bias = in_proj_bias;
    weights.cls_token = cls_token;
    // The stack is copied member by member and rope_ctx and rope_buffer are left out, since they
    // belong to the caller.
    weights.transformer.output_norm = transformer_weights.output_norm;
    weights.transformer.rope_freq_factors = transformer_weights.rope_freq_factors;
    weights.transformer.layers = transformer_weights.layers;
    if (validate_weights()) return true;
    clear_weights();
    return false;
}

bool LocEncModel::bind_from_store() {
    if (!store) {
        lm::log_err("LocEncModel: no weight store loaded\n");
        return false;
    }
    if (!voxcpm2_settings_in_range(store->gguf, kSettings, "LocEncModel")) return false;
    VoxCPM2TransformerConfig& t = config.transformer;
    store->get_u32("voxcpm.patch_size", config.patch_size);
    store->get_u32("voxcpm.feat_dim", config.feat_dim);
    store->get_u32("voxcpm.locenc.n_layer", t.n_layer);
    store->get_u32("voxcpm.locenc.n_embd", t.hidden_size);
    t.max_seq_len = kMaxSeqLen;
    t.no_rope = false;

    // Starts from empty references, so a second bind keeps nothing from the first.
    clear_weights();
    weights.in_proj_weight = store->get("locenc.in_proj.weight");
    weights.in_proj_bias = store->get("locenc.in_proj.bias");
    weights.cls_token = store->get("locenc.cls_token.weight");
    if (!voxcpm2_bind_transformer_weights(store->tensors_map(), "locenc", t, weights.transformer)) return false;
    if (!build_rope_factors()) return false;
    // The file's tensor says how wide a frame is, whatever the metadata claims.
    if (weights.in_proj_weight) config.feat_dim = int32_t(weights.in_proj_weight->ne[0]);
    // feat_dim has just been taken from in_proj.weight, so the width test on that side holds by
    // construction; what is really tested here is the hidden width, the other tensors and the
    // layers.
    return validate_weights();
}

// A factor list shorter than half a head would only surface later as a failed graph; a bad file is
// refused here instead.
bool LocEncModel::build_rope_factors() {
    const std::vector<float> factors = voxcpm2_load_rope_factors(*store);
    // One factor per pair of head dimensions: a head_dim of 64 needs 32. A longer list passes.
    const int32_t needed = config.transformer.head_dim / 2;
    if (factors.size() < size_t(needed)) {
        lm::log_err("LocEncModel: rope factors too short: got %zu, expected at least %d\n", factors.size(), needed);
        return false;
    }
    VoxCPM2TransformerWeights& w = weights.transformer;
    w.rope_freq_factors = voxcpm2_build_freq_factors(factors, backend, w.rope_ctx, w.rope_buffer);
    if (!w.rope_freq_factors) {
        lm::log_err("LocEncModel: failed to build rope frequency factors\n");
        return false;
    }
    return true;
}

// Presence is tested before shape, because the shape tests read through the pointers.
bool LocEncModel::validate_weights() const {
    const VoxCPM2LocEncWeights& w = weights;
    const VoxCPM2TransformerConfig& t = config.transformer;
    if (!w.in_proj_weight || !w.in_proj_bias || !w.cls_token) {
        lm::log_err("LocEncModel: missing in_proj or cls_token tensors\n");
        return false;
    }
    const auto& layers = w.transformer.layers;
    bool stack_complete = w.transformer.output_norm && int64_t(layers.size()) == t.n_layer;
    for (const VoxCPM2TransformerLayerWeights& l : layers) stack_complete = stack_complete && has_layer_matrices(l);
    if (!stack_complete) {
        lm::log_err("LocEncModel: missing transformer weights\n");
        return false;
    }
    const Tensor* p = w.in_proj_weight;
    // ne[0] is the input width and ne[1] the output width: feat_dim 64 and hidden_size 1024
    // require [64, 1024, 1, 1].
    if (p->ne[0] != config.feat_dim || p->ne[1] != t.hidden_size || p->ne[2] != 1 || p->ne[3] != 1) {
        lm::log_err("LocEncModel: in_proj.weight shape mismatch: got [%lld, %lld], expected [%d, %d]\n",
                    (long long)p->ne[0], (long long)p->ne[1], config.feat_dim, t.hidden_size);
        return false;
    }
    // Counted in elements, so [hidden_size] and [hidden_size, 1] both pass; the same goes for the
    // class token, which forward_patch reshapes anyway.
    if (tensor::nelements(w.in_proj_bias) != t.hidden_size) {
        lm::log_err("LocEncModel: in_proj.bias shape mismatch: got %lld, expected %d\n",
                    (long long)tensor::nelements(w.in_proj_bias), t.hidden_size);
        return false;
    }
    if (tensor::nelements(w.cls_token) != t.hidden_size) {
        lm::log_err("LocEncModel: cls_token shape mismatch: got %lld, expected %d\n",
                    (long long)tensor::nelements(w.cls_token), t.hidden_size);
        return false;
    }
    return true;
}

// Frames may come raw or already projected. Testing the weights here makes both forward calls
// refuse an unloaded model.
bool LocEncModel::accepts_width(int64_t width) const {
    return weights.in_proj_weight && weights.cls_token &&
           (width == config.feat_dim || width == config.transformer.hidden_size);
}

Tensor* LocEncModel::forward_patch(Context* ctx, Tensor* input) const {
    if (!ctx || !input || input->ne[1] < 1 || input->ne[2] != 1 || input->ne[3] != 1 || !accepts_width(input->ne[0])) {
        lm::log_err("LocEncModel::forward_patch: invalid input\n");
        return nullptr;
    }
    const VoxCPM2TransformerConfig& t = config.transformer;
    // The width alone tells projected frames from raw ones; frames of hidden_size values skip the
    // projection.
    Tensor* x = input->ne[0] == t.hidden_size
                    ? input
                    : voxcpm2_linear(ctx, weights.in_proj_weight, weights.in_proj_bias, input);
    // Turned into a single row so that it can be joined in front of the frames along dimension 1:
    // a patch of 4 frames gives 5 positions.
    Tensor* cls = tensor::reshape_2d(ctx, weights.cls_token, t.hidden_size, 1);
    // Both parts of the join must have one type, so a class token stored in another type is cast
    // to that of the frames.
    if (cls->type != x->type) cls = tensor::cast(ctx, cls, x->type);
    // No mask: the class token and the frames all see each other. Only the class token's output is
    // read, so the last layer forms that row alone.
    VoxCPM2KeptRows kept;
    kept.count = 1;
    kept.positions = voxcpm2_build_positions(ctx, 1);
    Tensor* y = voxcpm2_transformer_forward(ctx, t, weights.transformer, tensor::concat(ctx, cls, x, 1), nullptr,
                                            nullptr, &kept);
    if (!y) {
        lm::log_err("LocEncModel::forward_patch: failed to build the transformer graph\n");
        return nullptr;
    }
    // y holds just the one kept row, so a flat view from offset 0 is the whole encoding.
    return tensor::view_1d(ctx, y, t.hidden_size, 0);
}

// Every encoding is copied into its column, and the result is made to depend on all copies through
// their sum times zero, so expanding a graph from the result schedules every copy before it is read.
Tensor* LocEncModel::forward_sequence(Context* ctx, Tensor* input) const {
    if (!ctx || !input || input->ne[1] < 1 || input->ne[2] < 1 || input->ne[3] != 1 || !accepts_width(input->ne[0])) {
        lm::log_err("LocEncModel::forward_sequence: invalid input\n");
        return nullptr;
    }
    const int64_t hidden = config.transformer.hidden_size;
    const int64_t n_patches = input->ne[2];
    Tensor* result = tensor::new_tensor_2d(ctx, tensor::Type::F32, hidden, n_patches);
    Tensor* total = nullptr;
    for (int64_t i = 0; i < n_patches; ++i) {
        // Patch i is a view at byte offset i * nb[2], so the input is not copied.
        Tensor* patch = tensor::view_2d(ctx, input, input->ne[0], input->ne[1], input->nb[1], size_t(i) * input->nb[2]);
        Tensor* encoded = forward_patch(ctx, patch);
        if (!encoded) return nullptr;
        Tensor* column = tensor::view_1d(ctx, result, hidden, size_t(i) * result->nb[1]);
        // Reduces the copy to one element, which is cheap to chain: three patches give (s0 + s1) +
        // s2.
        Tensor* sum = tensor::sum(ctx, tensor::cpy(ctx, encoded, column));
        total = total ? tensor::add(ctx, total, sum) : sum;
    }
    // The one-element total is spread over the result, and times zero it adds nothing to finite
    // encodings.
    return tensor::add(ctx, result, tensor::scale(ctx, total, 0.0f));
}

// Leaves store and config alone, because bind_from_store calls it halfway through loading.
void LocEncModel::clear_weights() {
    weights.in_proj_weight = nullptr;
    weights.in_proj_bias = nullptr;
    weights.cls_token = nullptr;
    weights.transformer.reset();
}

// Runs from the destructor and at the start of both init calls, so it has to work on an empty
// model too.
void LocEncModel::free() {
    store.reset();
    clear_weights();
    config = VoxCPM2LocEncConfig{};
    backend = nullptr;
}
