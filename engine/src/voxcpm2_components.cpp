/*
 * Binds, checks and applies two sets of linear layers: one maps hidden states between widths, the
 * other turns a hidden state into stop logits. Each component is filled by one of two routes,
 * either from a GGUF file through its own weight store, with the widths read off the tensor
 * shapes, or from tensors and a config handed in by the caller. Both routes end in
 * validate_weights, and the graph functions lean on that, testing little more than null pointers
 * and input widths themselves. They only add nodes to the caller's context; values exist once the
 * caller runs the graph.
 */
#include "voxcpm2_components.h"

#include "lm/common_log.h"
#include "voxcpm2_transformer.h"

namespace {

using tensor::Context;
using tensor::Tensor;

// ne[0] is the input width and ne[1] the output width, the order mul_mat expects. The outer
// extents must be 1 so that a batch of matrices is not taken for one.
bool is_matrix(const Tensor* t, int64_t ne0, int64_t ne1) {
    return t->ne[0] == ne0 && t->ne[1] == ne1 && t->ne[2] == 1 && t->ne[3] == 1;
}

bool validate_linear(const char* label, const VoxCPM2LinearWeights& linear, int32_t in, int32_t out) {
    if (!linear.weight || !linear.bias) {
        lm::log_err("%s: missing weight or bias tensor\n", label);
        return false;
    }
    if (!is_matrix(linear.weight, in, out)) {
        lm::log_err("%s: weight shape mismatch: got [%lld, %lld], expected [%d, %d]\n", label,
                    (long long)linear.weight->ne[0], (long long)linear.weight->ne[1], in, out);
        return false;
    }
    // Only the element count is compared, so a bias stored as [1, out] passes as well as [out].
    if (tensor::nelements(linear.bias) != out) {
        lm::log_err("%s: bias shape mismatch: got %lld, expected %d\n", label,
                    (long long)tensor::nelements(linear.bias), out);
        return false;
    }
    return true;
}

// Does no checking of its own: a null weight or bias is left for validate_weights to report, or to
// accept in the case of the optional fusion layer.
VoxCPM2LinearWeights take_linear(const VoxCPM2GGUFWeightStore& store, const std::string& name) {
    return {store.get(name + ".weight"), store.get(name + ".bias")};
}

// Same extents beyond the width, so that the two can be summed or stacked column by column.
bool same_columns(const Tensor* a, const Tensor* b) {
    return a->ne[1] == b->ne[1] && a->ne[2] == b->ne[2] && a->ne[3] == b->ne[3];
}

// The caller's name goes into the log line because three public wrappers share this check. Only
// the width is compared; the number of columns is free.
Tensor* project(Context* ctx, const VoxCPM2LinearWeights& linear, Tensor* x, const char* caller) {
    if (!ctx || !x || !linear.weight || x->ne[0] != linear.weight->ne[0]) {
        lm::log_err("VoxCPM2Projections::%s: invalid input\n", caller);
        return nullptr;
    }
    return voxcpm2_linear(ctx, linear.weight, linear.bias, x);
}

// Loads the tensors under prefix into the component's own store and binds them; a failure leaves it freed.
template <class Component>
bool load_component(Component& c, const char* who, const std::string& path, tensor::Backend* backend,
                    const char* prefix) {
    // Freeing first also puts config back to its defaults, so nothing from an earlier load can mix
    // with the new file.
    c.free();
    if (!backend) {
        lm::log_err("%s: backend is null\n", who);
        return false;
    }
    c.backend = backend;
    c.store = std::make_unique<VoxCPM2GGUFWeightStore>();
    // bind_from_store runs only after a successful load and does the validation too. Called on its
    // own it leaves rejected weights bound; here the free() below clears them.
    if (c.store->load(path, backend, {prefix}) && c.bind_from_store()) return true;
    c.free();
    return false;
}

// The store stays null on this route, so the component never owns these tensors and the caller
// must keep them alive while it is in use. After a failure the weights are cleared but config
// keeps the rejected values.
template <class Component, class Config, class Weights>
bool adopt_weights(Component& c, const Config& config, const Weights& weights) {
    c.free();
    c.config = config;
    c.weights = weights;
    if (c.validate_weights()) return true;
    c.weights = {};
    return false;
}

// The store is null before any load, after free() and after init_manual, so bind_from_store fails
// in those states instead of dereferencing it.
bool has_store(const std::unique_ptr<VoxCPM2GGUFWeightStore>& store, const char* who) {
    if (!store) lm::log_err("%s: no weight store loaded\n", who);
    return store != nullptr;
}

}  // namespace

bool VoxCPM2Projections::init_from_gguf(const std::string& path, tensor::Backend* backend_in) {
    if (!load_component(*this, "VoxCPM2Projections", path, backend_in, "projections.")) return false;
    lm::log_inf("VoxCPM2Projections: loaded lm_hidden=%d dit_hidden=%d\n", config.lm_hidden_size,
                config.dit_hidden_size);
    return true;
}

bool VoxCPM2Projections::init_manual(const VoxCPM2ProjectionsConfig& cfg, const VoxCPM2ProjectionsWeights& w) {
    return adopt_weights(*this, cfg, w);
}

bool VoxCPM2Projections::bind_from_store() {
    if (!has_store(store, "VoxCPM2Projections")) return false;
    weights.enc_to_lm_proj = take_linear(*store, "projections.enc_to_lm_proj");
    weights.lm_to_dit_proj = take_linear(*store, "projections.lm_to_dit_proj");
    weights.res_to_dit_proj = take_linear(*store, "projections.res_to_dit_proj");
    weights.res_fusion_proj = take_linear(*store, "projections.res_fusion_proj");
    // This one matrix sets both widths, and the other layers are then held to them. For example,
    // [1024, 2048] gives dit 1024 and lm 2048, so lm_to_dit_proj must be [2048, 1024]. If the
    // matrix is missing, the widths stay as they were and validate_weights rejects the set.
    if (const Tensor* w = weights.enc_to_lm_proj.weight) {
        config.dit_hidden_size = int32_t(w->ne[0]);
        config.lm_hidden_size = int32_t(w->ne[1]);
    }
    return validate_weights();
}

bool VoxCPM2Projections::validate_weights() const {
    const int32_t lm = config.lm_hidden_size;
    const int32_t dit = config.dit_hidden_size;
    if (!validate_linear("VoxCPM2Projections.enc_to_lm_proj", weights.enc_to_lm_proj, dit, lm)) return false;
    if (!validate_linear("VoxCPM2Projections.lm_to_dit_proj", weights.lm_to_dit_proj, lm, dit)) return false;
    if (!validate_linear("VoxCPM2Projections.res_to_dit_proj", weights.res_to_dit_proj, lm, dit)) return false;
    // The fusion layer may be absent, but once its weight is there it needs a bias and the full
    // shape. With lm 2048 that is [4096, 2048], since it reads two hidden states side by side.
    return !weights.res_fusion_proj.weight ||
           validate_linear("VoxCPM2Projections.res_fusion_proj", weights.res_fusion_proj, 2 * lm, lm);
}

Tensor* VoxCPM2Projections::enc_to_lm(Context* ctx, Tensor* locenc_hidden) const {
    return project(ctx, weights.enc_to_lm_proj, locenc_hidden, "enc_to_lm");
}

Tensor* VoxCPM2Projections::lm_to_dit(Context* ctx, Tensor* lm_hidden) const {
    return project(ctx, weights.lm_to_dit_proj, lm_hidden, "lm_to_dit");
}

Tensor* VoxCPM2Projections::res_to_dit(Context* ctx, Tensor* residual_hidden) const {
    return project(ctx, weights.res_to_dit_proj, residual_hidden, "res_to_dit");
}

Tensor* VoxCPM2Projections::build_residual_fusion(Context* ctx, Tensor* blended, Tensor* feat_embed) const {
    if (!ctx || !blended || !feat_embed || blended->ne[0] != config.lm_hidden_size ||
        feat_embed->ne[0] != config.lm_hidden_size || !same_columns(blended, feat_embed)) {
        lm::log_err("VoxCPM2Projections::build_residual_fusion: invalid input\n");
        return nullptr;
    }
    const VoxCPM2LinearWeights& fusion = weights.res_fusion_proj;
    // Without a fusion weight the two inputs are simply added, which works because both are
    // lm_hidden_size wide.
    if (!fusion.weight) return tensor::add(ctx, blended, feat_embed);
    // Joining along dimension 0 widens each column to 2 * lm_hidden_size, blended first. The order
    // matters: swapping the inputs would feed each half to the wrong columns of the weight.
    return voxcpm2_linear(ctx, fusion.weight, fusion.bias, tensor::concat(ctx, blended, feat_embed, 0));
}

Tensor* VoxCPM2Projections::build_dit_condition(Context* ctx, Tensor* lm_hidden, Tensor* residual_hidden) const {
    // Both projections are attempted before the null test, so two bad inputs give two log lines.
    // No further message is needed when either is null, because project has already written one.
    Tensor* a = lm_to_dit(ctx, lm_hidden);
    Tensor* b = res_to_dit(ctx, residual_hidden);
    if (!a || !b) return nullptr;
    if (!same_columns(a, b)) {
        lm::log_err("VoxCPM2Projections::build_dit_condition: invalid input\n");
        return nullptr;
    }
    // The fusion weight is not applied here; its presence only picks the layout. With dit 1024 the
    // condition is 2048 wide when stacked and 1024 wide when summed, so whatever consumes it must
    // expect the matching width.
    return weights.res_fusion_proj.weight ? tensor::concat(ctx, a, b, 0) : tensor::add(ctx, a, b);
}

// The weights borrow from the store, so they are cleared along with it. The backend belongs to the
// caller and is only forgotten.
void VoxCPM2Projections::free() {
    store.reset();
    weights = {};
    config = {};
    backend = nullptr;
}

bool StopTokenPredictor::init_from_gguf(const std::string& path, tensor::Backend* backend_in) {
    if (!load_component(*this, "StopTokenPredictor", path, backend_in, "stop_predictor.")) return false;
    lm::log_inf("StopTokenPredictor: loaded hidden=%d classes=%d\n", config.hidden_size, config.n_classes);
    return true;
}

bool StopTokenPredictor::init_manual(const VoxCPM2StopTokenPredictorConfig& cfg,
                                     const VoxCPM2StopTokenPredictorWeights& w) {
    return adopt_weights(*this, cfg, w);
}

bool StopTokenPredictor::bind_from_store() {
    if (!has_store(store, "StopTokenPredictor")) return false;
    weights.linear1 = take_linear(*store, "stop_predictor.linear1");
    weights.linear2_weight = store->get("stop_predictor.linear2.weight");
    // The hidden width comes from linear1's input side, so validate_weights in effect tests that
    // linear1 is square and that linear2 reads the same width. The class count is taken from
    // linear2 itself and is only a real constraint through init_manual.
    if (weights.linear1.weight) config.hidden_size = int32_t(weights.linear1.weight->ne[0]);
    if (weights.linear2_weight) config.n_classes = int32_t(weights.linear2_weight->ne[1]);
    return validate_weights();
}

bool StopTokenPredictor::validate_weights() const {
    const VoxCPM2StopTokenPredictorWeights& w = weights;
    const int32_t hidden = config.hidden_size;
    if (!w.linear1.weight || !w.linear1.bias || !w.linear2_weight) {
        lm::log_err("StopTokenPredictor: missing one or more tensors\n");
        return false;
    }
    if (!is_matrix(w.linear1.weight, hidden, hidden)) {
        lm::log_err("StopTokenPredictor: linear1.weight shape mismatch: got [%lld, %lld], expected [%d, %d]\n",
                    (long long)w.linear1.weight->ne[0], (long long)w.linear1.weight->ne[1], hidden, hidden);
        return false;
    }
    if (tensor::nelements(w.linear1.bias) != hidden) {
        lm::log_err("StopTokenPredictor: linear1.bias shape mismatch: got %lld, expected %d\n",
                    (long long)tensor::nelements(w.linear1.bias), hidden);
        return false;
    }
    if (!is_matrix(w.linear2_weight, hidden, config.n_classes)) {
        lm::log_err("StopTokenPredictor: linear2.weight shape mismatch: got [%lld, %lld], expected [%d, %d]\n",
                    (long long)w.linear2_weight->ne[0], (long long)w.linear2_weight->ne[1], hidden, config.n_classes);
        return false;
    }
    return true;
}

Tensor* StopTokenPredictor::forward(Context* ctx, Tensor* input) const {
    if (!ctx || !input || !weights.linear1.weight || !weights.linear2_weight || input->ne[0] != config.hidden_size) {
        lm::log_err("StopTokenPredictor::forward: invalid input\n");
        return nullptr;
    }
    // A hidden layer of unchanged width with SiLU, then a projection to one score per class. No
    // softmax is applied, so the caller gets raw logits for each column.
    Tensor* h = tensor::silu(ctx, voxcpm2_linear(ctx, weights.linear1.weight, weights.linear1.bias, input));
    return tensor::mul_mat(ctx, weights.linear2_weight, h);
}

void StopTokenPredictor::free() {
    store.reset();
    weights = {};
    config = {};
    backend = nullptr;
}
