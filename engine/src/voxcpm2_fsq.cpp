/*
 * Replaces hidden states by a coarse version of themselves: each is projected to the latent width,
 * squashed by tanh, rounded to evenly spaced levels and projected back. The weights come either
 * from a GGUF file or from the caller. Loading from a file reads the metadata first, then selects
 * and checks the tensors, and binds their data last; any failed step goes through fail(), which
 * releases what was opened so far. config.scale sets how many levels there are and must be in
 * place before validate_weights runs.
 */
#include "voxcpm2_fsq.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "gguf_tensor_reader.h"
#include "lm/common_log.h"
#include "tensor/log.h"
#include "voxcpm2_setting_ranges.h"

namespace {

// These names must keep the "fsq." prefix, because init_from_gguf selects the tensors to load by
// it.
constexpr const char* kInProjWeight = "fsq.in_proj.weight";
constexpr const char* kInProjBias = "fsq.in_proj.bias";
constexpr const char* kOutProjWeight = "fsq.out_proj.weight";
constexpr const char* kOutProjBias = "fsq.out_proj.bias";
constexpr const char* kLatentDimKey = "voxcpm.fsq.latent_dim";
constexpr const char* kScaleKey = "voxcpm.fsq.scale";

constexpr const char* kWho = "FSQModule";

// The scale has its own rule, the quantiser's level count (voxcpm2_fsq_levels).
constexpr VoxCPM2SettingRange kSettings[] = {
    {kLatentDimKey, 1, 65536},
};

// A two-dimensional tensor whose extents both fit the configuration's integers.
bool is_matrix(const tensor::Tensor* t) {
    // The upper bounds let validate_weights and both init routes cast the extents to int32_t
    // without losing bits. Only the in-projection needs this test, as the out-projection is
    // compared with its extents.
    return t->ne[0] > 0 && t->ne[0] <= INT32_MAX && t->ne[1] > 0 && t->ne[1] <= INT32_MAX && t->ne[2] == 1 &&
           t->ne[3] == 1;
}

// The bias as one column repeated over every token, in x's type; x unchanged without a bias.
tensor::Tensor* add_bias(tensor::Context* ctx, tensor::Tensor* x, tensor::Tensor* bias) {
    if (!bias) return x;
    // A bias stored as [1, n] would line up with the token dimension in the addition; flattened to
    // [n] it lines up with the width.
    if (tensor::n_dims(bias) > 1) bias = tensor::reshape_1d(ctx, bias, tensor::nelements(bias));
    if (bias->type != x->type) bias = tensor::cast(ctx, bias, x->type);
    return tensor::add(ctx, x, bias);
}

}  // namespace

bool FSQModule::init_from_gguf(const std::string& path, tensor::Backend* backend_in) {
    free();
    if (!backend_in) {
        lm::log_err("FSQModule: backend is null\n");
        return false;
    }
    backend = backend_in;
    if (!open_file(path)) return fail();

    std::vector<GgufTensorSlot> loaded;
    if (!gguf_select_tensors(gguf, meta_ctx, weight_ctx, {"fsq."}, kWho, loaded)) return fail();
    // Selecting tensors can succeed with nothing matched, so a file without this module is
    // reported separately.
    if (loaded.empty()) {
        lm::log_err("FSQModule: no fsq.* tensors found in GGUF: %s\n", tensor::escape_log_value(path).c_str());
        return fail();
    }
    weights = {tensor::get_tensor(weight_ctx, kInProjWeight), tensor::get_tensor(weight_ctx, kInProjBias),
               tensor::get_tensor(weight_ctx, kOutProjWeight), tensor::get_tensor(weight_ctx, kOutProjBias)};
    // Shapes are known before any data is bound, so an unsuitable file is turned away here. The
    // sizes below then replace any latent size read from the metadata, making the tensor shapes
    // the authority.
    if (!validate_weights()) return fail();
    config.hidden_size = int32_t(weights.in_proj_weight->ne[0]);
    config.latent_dim = int32_t(weights.in_proj_weight->ne[1]);

    if (!gguf_bind_weights(path, gguf, weight_ctx, backend, loaded, kWho, memory)) return fail();

    lm::log_inf("FSQModule: loaded hidden_size=%d latent_dim=%d scale=%.3f\n", config.hidden_size, config.latent_dim,
                double(config.scale));
    return true;
}

// The range check comes before the keys are read, so the latent size fits its cast. On failure the
// handles opened so far stay in the members for the caller's fail() to release.
bool FSQModule::open_file(const std::string& path) {
    if (!gguf_open_metadata(path, kWho, gguf, meta_ctx) || !voxcpm2_settings_in_range(gguf, kSettings, kWho)) {
        return false;
    }
    read_metadata_keys();
    weight_ctx = gguf_new_weight_context(gguf, path, kWho);
    return weight_ctx != nullptr;
}

// Keys of another stored type are ignored rather than reinterpreted.
void FSQModule::read_metadata_keys() {
    const int64_t latent = gguf_scalar_key(gguf, kLatentDimKey, tensor::GgufType::UINT32);
    // A negative index means the key cannot be used, and config then keeps the value it already
    // had. The same holds for the scale below.
    if (latent >= 0) config.latent_dim = int32_t(tensor::gguf_get_val_u32(gguf, latent));
    const int64_t scale = gguf_scalar_key(gguf, kScaleKey, tensor::GgufType::FLOAT32);
    if (scale >= 0) config.scale = tensor::gguf_get_val_f32(gguf, scale);
}

bool FSQModule::load_metadata() {
    if (!gguf) return false;
    read_metadata_keys();
    return true;
}

// Takes the in-projection [hidden, latent] as the reference and holds the other three tensors to
// it. With [1024, 64], the biases need 64 and 1024 elements and the out-projection must be [64,
// 1024]. The sizes in config are not consulted, only its scale.
bool FSQModule::validate_weights() const {
    const VoxCPM2FSQWeights& w = weights;
    if (!w.in_proj_weight || !w.in_proj_bias || !w.out_proj_weight || !w.out_proj_bias) {
        lm::log_err("FSQModule: missing one or more FSQ tensors\n");
        return false;
    }
    if (!is_matrix(w.in_proj_weight)) {
        lm::log_err("FSQModule: invalid in_proj.weight shape\n");
        return false;
    }
    const int32_t hidden = int32_t(w.in_proj_weight->ne[0]);
    const int32_t latent = int32_t(w.in_proj_weight->ne[1]);
    if (tensor::nelements(w.in_proj_bias) != latent) {
        lm::log_err("FSQModule: in_proj.bias shape mismatch: got %lld, expected %d\n",
                    (long long)tensor::nelements(w.in_proj_bias), latent);
        return false;
    }
    const tensor::Tensor* out = w.out_proj_weight;
    if (out->ne[0] != latent || out->ne[1] != hidden || out->ne[2] != 1 || out->ne[3] != 1) {
        lm::log_err("FSQModule: out_proj.weight shape mismatch: got [%lld, %lld], expected [%d, %d]\n",
                    (long long)out->ne[0], (long long)out->ne[1], latent, hidden);
        return false;
    }
    if (tensor::nelements(w.out_proj_bias) != hidden) {
        lm::log_err("FSQModule: out_proj.bias shape mismatch: got %lld, expected %d\n",
                    (long long)tensor::nelements(w.out_proj_bias), hidden);
        return false;
    }
    // A level count of zero is accepted here; quantising then yields all zeros.
    if (voxcpm2_fsq_levels(config.scale) < 0) {
        lm::log_err("FSQModule: invalid quantization scale: %f\n", double(config.scale));
        return false;
    }
    return true;
}

// The tensors stay the caller's and must outlive their use here. The sizes in cfg are overwritten
// from the weight shapes, so of the values used here only its scale counts.
bool FSQModule::init_manual(const VoxCPM2FSQConfig& cfg, tensor::Tensor* in_proj_weight, tensor::Tensor* in_proj_bias,
                            tensor::Tensor* out_proj_weight, tensor::Tensor* out_proj_bias) {
    free();
    config = cfg;
    weights = {in_proj_weight, in_proj_bias, out_proj_weight, out_proj_bias};
    if (!validate_weights()) {
        weights = {};
        return false;
    }
    config.hidden_size = int32_t(in_proj_weight->ne[0]);
    config.latent_dim = int32_t(in_proj_weight->ne[1]);
    return true;
}

tensor::Tensor* FSQModule::forward(tensor::Context* ctx, tensor::Tensor* x) const {
    const VoxCPM2FSQWeights& w = weights;
    if (!ctx || !x || !w.in_proj_weight || !w.out_proj_weight || x->ne[0] != w.in_proj_weight->ne[0]) {
        lm::log_err("FSQModule: forward needs a context, an input as wide as the in-projection and both "
                    "projection weights\n");
        return nullptr;
    }
    // tanh keeps each value within -1 to 1, so after scaling none lies beyond the outermost level
    // by more than rounding. With scale 9 the scaled values span -9 to 9, and nine levels on each
    // side cover them.
    tensor::Tensor* h = tensor::tanh(ctx, add_bias(ctx, tensor::mul_mat(ctx, w.in_proj_weight, x), w.in_proj_bias));
    tensor::Tensor* q = voxcpm2_fsq_quantize(ctx, h, config.scale);
    if (!q) return nullptr;
    return add_bias(ctx, tensor::mul_mat(ctx, w.out_proj_weight, q), w.out_proj_bias);
}

// The weights of a loaded file live in weight_ctx, so the pointers are dropped together with it.
// After init_manual only the references go.
void FSQModule::free() {
    gguf_release(memory, weight_ctx, meta_ctx, gguf);
    weights = {};
    backend = nullptr;
}

bool FSQModule::fail() {
    free();
    return false;
}

// Gives the number of levels on each side of zero, the scale rounded to the nearest integer with
// halves going up: 9 gives 9, 2.5 gives 3 and 0.4 gives 0. Unusable scales give -1. The negated
// comparison also catches NaN, and the limit is tested in double before the cast, so a huge scale
// cannot overflow int32_t.
int32_t voxcpm2_fsq_levels(float scale) {
    if (!(scale > 0.0f) || !std::isfinite(scale)) return -1;
    const double levels = std::floor(double(scale) + 0.5);
    return levels > double(kVoxCPM2FSQMaxLevels) ? -1 : int32_t(levels);
}

tensor::Tensor* voxcpm2_fsq_quantize(tensor::Context* ctx, tensor::Tensor* x, float scale) {
    const int32_t levels = voxcpm2_fsq_levels(scale);
    if (!ctx || !x || levels < 0) {
        lm::log_err("FSQModule: quantize needs a context, an input and a usable scale (got %f)\n", double(scale));
        return nullptr;
    }
    tensor::Tensor* y = tensor::scale(ctx, x, scale);
    // With no levels the loop would leave above and below null, so a zero tensor of the input's
    // shape is returned instead.
    if (levels < 1) return tensor::scale(ctx, y, 0.0f);

    // Level i is reached once |y| exceeds i - 0.5 by more than a hair below, so halves round away
    // from zero; counting the thresholds passed on each side gives the rounded, clamped level.
    tensor::Tensor* neg = tensor::scale(ctx, y, -1.0f);
    tensor::Tensor* above = nullptr;
    tensor::Tensor* below = nullptr;
    // Each level adds up to six nodes to the graph, so the caller's context must have room in
    // proportion to the scale; kVoxCPM2FSQMaxLevels bounds this.
    for (int32_t i = 1; i <= levels; ++i) {
        const float threshold = (float(i) - 0.5f) - 0.000001f;
        // step gives 1 where its input is positive and 0 elsewhere, so p marks the elements past
        // this threshold. For y = -2.5 and at least three levels, neg passes 0.5, 1.5 and 2.5
        // while y passes none, giving below = 3, above = 0 and level -3.
        tensor::Tensor* p = tensor::step(ctx, tensor::scale_bias(ctx, y, 1.0f, -threshold));
        tensor::Tensor* n = tensor::step(ctx, tensor::scale_bias(ctx, neg, 1.0f, -threshold));
        above = above ? tensor::add(ctx, above, p) : p;
        below = below ? tensor::add(ctx, below, n) : n;
    }
    // Since the thresholds are positive, an element counts on one side at most, and the difference
    // is its signed level. Dividing by the scale undoes the first step: with scale 9, x = 0.3
    // becomes 2.7, reaches level 3 and returns as 3/9, about 0.333.
    return tensor::scale(ctx, tensor::sub(ctx, above, below), 1.0f / scale);
}
