/*
 * Builds the graph that maps feature frames to output frames of the same width, steered by
 * condition tokens, two time values and optional condition frames. Inputs are projected to the
 * hidden width and joined as prefix, condition frames, input frames; the transformer runs over
 * them and only the input frames' rows are projected back. The guidance calls do this with the
 * condition tokens and with zeros in their place, in one masked sequence if both fit. Weights must
 * first be bound or adopted and pass validate_weights. The time table is the exception that runs
 * its own graph.
 */
#include "voxcpm2_locdit.h"

#include <algorithm>
#include <array>

#include "lm/common_log.h"
#include "voxcpm2_graph_utils.h"
#include "voxcpm2_setting_ranges.h"

namespace {

using tensor::Context;
using tensor::Tensor;

// Also decides whether a guidance pair runs as one sequence or as two.
constexpr int32_t kMaxSeqLen = 4096;
// Multiplies the frequencies, so a time of 0.5 has a phase of 500 at the first one.
constexpr float kTimeScale = 1000.0f;
constexpr float kLogMaxPeriod = 9.2103405f;  // ln 10000
// Holds tensor headers and the graph; the values are placed in a backend buffer.
constexpr size_t kTimeTableContextBytes = 33554432;
constexpr size_t kTimeTableGraphNodes = 4096;

constexpr VoxCPM2SettingRange kSettings[] = {
    kVoxCPM2PatchSizeRange,
    kVoxCPM2FeatDimRange,
    {"voxcpm.locdit.n_layer", 0, 512},  // 0: as many layers as the file holds
    {"voxcpm.locdit.n_embd", 1, 65536},
    {"voxcpm.cfm.cfg_rate", 0, 100},
    {"voxcpm.model_version", 1, 100},
    kVoxCPM2RopeLongFactorRange,
};

// The fourteen projection and time-MLP tensors, in the file's naming order.
template <typename Weights>
auto projection_slots(Weights& w) {
    // Addresses rather than values, so the same list serves to fill, copy, clear and test the
    // members. The order has to match kProjectionNames, which is paired with it by index: swapping
    // time_mlp and delta_time_mlp entries of equal shape would pass the shape checks and give
    // wrong results.
    return std::array{&w.in_proj_weight,
                      &w.in_proj_bias,
                      &w.cond_proj_weight,
                      &w.cond_proj_bias,
                      &w.out_proj_weight,
                      &w.out_proj_bias,
                      &w.time_mlp_linear_1_weight,
                      &w.time_mlp_linear_1_bias,
                      &w.time_mlp_linear_2_weight,
                      &w.time_mlp_linear_2_bias,
                      &w.delta_time_mlp_linear_1_weight,
                      &w.delta_time_mlp_linear_1_bias,
                      &w.delta_time_mlp_linear_2_weight,
                      &w.delta_time_mlp_linear_2_bias};
}

// Entry i names the tensor for slot i of projection_slots.
constexpr std::array<const char*, 14> kProjectionNames = {
    "locdit.in_proj.weight",
    "locdit.in_proj.bias",
    "locdit.cond_proj.weight",
    "locdit.cond_proj.bias",
    "locdit.out_proj.weight",
    "locdit.out_proj.bias",
    "locdit.time_mlp.linear_1.weight",
    "locdit.time_mlp.linear_1.bias",
    "locdit.time_mlp.linear_2.weight",
    "locdit.time_mlp.linear_2.bias",
    "locdit.delta_time_mlp.linear_1.weight",
    "locdit.delta_time_mlp.linear_1.bias",
    "locdit.delta_time_mlp.linear_2.weight",
    "locdit.delta_time_mlp.linear_2.bias",
};

// The outer dimensions must be 1, so a stack of matrices is refused even if its first two sizes
// fit.
bool is_matrix(const Tensor* t, int64_t ne0, int64_t ne1) {
    return t->ne[0] == ne0 && t->ne[1] == ne1 && t->ne[2] == 1 && t->ne[3] == 1;
}

// linear_1 [hidden, m] with bias [m], linear_2 [m, hidden] with bias [hidden]: the embedding goes in
// and the time token comes out at the stack's width.
bool is_time_mlp(const Tensor* w1, const Tensor* b1, const Tensor* w2, const Tensor* b2, int64_t hidden) {
    // The inner width is free, but the other tensors must agree with it: a first weight of [1024,
    // 4096] requires a bias of 4096 and a second weight of [4096, 1024].
    const int64_t inner = w1->ne[1];
    return is_matrix(w1, hidden, inner) && tensor::nelements(b1) == inner && is_matrix(w2, inner, hidden) &&
           tensor::nelements(b2) == hidden;
}

// Returns false so that a bool method can return the call itself; methods that return a pointer
// write refuse(...), nullptr to log and yield null in one statement.
bool refuse(const char* what) {
    lm::log_err("LocDiTModel: %s\n", what);
    return false;
}

// A null condition counts as zero frames, which the callers treat as having no condition.
int frames_of(const Tensor* t) { return t ? int(t->ne[1]) : 0; }

// The kept rows (x_len of them from `first`, in `planes` runs plane_stride rows apart) with
// their positions, counted from `first` in every plane.
VoxCPM2KeptRows output_rows(Context* ctx, int first, int x_len, int planes, int plane_stride) {
    VoxCPM2KeptRows kept;
    kept.first = first;
    kept.count = x_len;
    kept.planes = planes;
    kept.plane_stride = plane_stride;
    // With first 7 and x_len 4 the positions are 7 to 10, and a pair gets the same run for both
    // planes. They must equal the rows' positions in the full sequence.
    kept.positions = planes == 1 ? voxcpm2_build_positions(ctx, x_len, first)
                                 : voxcpm2_build_cfg_pair_positions(ctx, x_len, first);
    return kept;
}

}  // namespace

bool LocDiTModel::init_from_gguf(const std::string& acoustic_path, tensor::Backend* backend_in) {
    free();
    if (!backend_in) {
        lm::log_err("LocDiTModel: backend is null\n");
        return false;
    }
    backend = backend_in;
    store = std::make_unique<VoxCPM2GGUFWeightStore>();
    // On failure free() also drops a store that loaded but did not bind, together with the
    // settings read so far.
    if (!store->load(acoustic_path, backend, {"locdit."}) || !bind_from_store()) {
        free();
        return false;
    }
    lm::log_inf("LocDiTModel: loaded layers=%d hidden=%d feat_dim=%d patch_size=%d cfg=%.3f mode=%s\n",
                config.transformer.n_layer, config.transformer.hidden_size, config.feat_dim, config.patch_size,
                double(config.cfg_rate), config.mu_plus_time ? "v1-mu-plus-time" : "v2-mu-time-tokens");
    return true;
}

bool LocDiTModel::bind_from_store() {
    if (!store) return refuse("no weight store to bind from");
    const VoxCPM2GGUFWeightStore& s = *store;
    if (!voxcpm2_settings_in_range(s.gguf, kSettings, "LocDiTModel")) return false;
    s.get_u32("voxcpm.patch_size", config.patch_size);
    s.get_u32("voxcpm.feat_dim", config.feat_dim);
    s.get_u32("voxcpm.locdit.n_layer", config.transformer.n_layer);
    s.get_u32("voxcpm.locdit.n_embd", config.transformer.hidden_size);
    s.get_f32("voxcpm.cfm.cfg_rate", config.cfg_rate);
    float version = 2.0f;
    s.get_f32("voxcpm.model_version", version);
    // Below 2 the time token is added onto the condition token, from 2 on it is a token of its
    // own; build_prefix acts on this flag.
    config.mu_plus_time = version < 2.0f;
    config.transformer.max_seq_len = kMaxSeqLen;
    config.transformer.no_rope = false;

    const auto slots = projection_slots(weights);
    // Null entries are not tested here; validate_weights refuses them.
    for (size_t i = 0; i < slots.size(); ++i) *slots[i] = s.get(kProjectionNames[i]);
    VoxCPM2TransformerWeights& stack = weights.transformer;
    if (!voxcpm2_bind_transformer_weights(s.tensors_map(), "locdit", config.transformer, stack)) return false;
    stack.rope_freq_factors =
        voxcpm2_build_freq_factors(voxcpm2_load_rope_factors(s), backend, stack.rope_ctx, stack.rope_buffer);
    // The tensor's width wins over the metadata: with 64 in the metadata and a weight of [32,
    // hidden] the model goes on with 32, and cond_proj and out_proj must then agree with that.
    if (weights.in_proj_weight) config.feat_dim = int32_t(weights.in_proj_weight->ne[0]);
    return validate_weights();
}

bool LocDiTModel::init_manual(const VoxCPM2LocDiTConfig& config_in, const VoxCPM2LocDiTWeights& weights_in) {
    free();
    config = config_in;
    const auto from = projection_slots(weights_in);
    const auto to = projection_slots(weights);
    for (size_t i = 0; i < to.size(); ++i) *to[i] = *from[i];
    // rope_ctx and rope_buffer are not taken over, so what backs the rope factors remains the
    // caller's to release. The backend stays null after this call, and precompute_cfg_time_table
    // then needs one passed in.
    weights.transformer.output_norm = weights_in.transformer.output_norm;
    weights.transformer.rope_freq_factors = weights_in.transformer.rope_freq_factors;
    weights.transformer.layers = weights_in.transformer.layers;
    if (!validate_weights()) {
        free();
        return false;
    }
    return true;
}

bool LocDiTModel::validate_weights() const {
    const VoxCPM2LocDiTWeights& w = weights;
    const auto slots = projection_slots(w);
    // Comes first because the shape tests below read through these pointers.
    if (std::any_of(slots.begin(), slots.end(), [](Tensor* const* t) { return !*t; })) {
        return refuse("missing projection or time MLP tensors");
    }
    if (!w.transformer.output_norm || int64_t(w.transformer.layers.size()) != config.transformer.n_layer) {
        return refuse("missing transformer weights");
    }
    const int32_t feat = config.feat_dim, hidden = config.transformer.hidden_size;
    // Logs and returns false, so each shape test can return it directly.
    const auto mismatch = [&](const char* name, const Tensor* t, int32_t e0, int32_t e1) {
        lm::log_err("LocDiTModel: %s shape mismatch: got [%lld, %lld], expected [%d, %d]\n", name,
                    (long long)t->ne[0], (long long)t->ne[1], e0, e1);
        return false;
    };
    if (!is_matrix(w.in_proj_weight, feat, hidden)) return mismatch("in_proj.weight", w.in_proj_weight, feat, hidden);
    if (!is_matrix(w.cond_proj_weight, feat, hidden)) {
        return mismatch("cond_proj.weight", w.cond_proj_weight, feat, hidden);
    }
    // The other way round from the two input projections: hidden width in, feat_dim out.
    if (!is_matrix(w.out_proj_weight, hidden, feat)) {
        return mismatch("out_proj.weight", w.out_proj_weight, hidden, feat);
    }
    if (tensor::nelements(w.in_proj_bias) != hidden || tensor::nelements(w.cond_proj_bias) != hidden ||
        tensor::nelements(w.out_proj_bias) != feat) {
        return refuse("projection bias shape mismatch");
    }
    if (!is_time_mlp(w.time_mlp_linear_1_weight, w.time_mlp_linear_1_bias, w.time_mlp_linear_2_weight,
                     w.time_mlp_linear_2_bias, hidden) ||
        !is_time_mlp(w.delta_time_mlp_linear_1_weight, w.delta_time_mlp_linear_1_bias,
                     w.delta_time_mlp_linear_2_weight, w.delta_time_mlp_linear_2_bias, hidden)) {
        return refuse("time MLP shape mismatch");
    }
    return true;
}

void LocDiTModel::free() {
    // References go before the store they were taken from, so no slot is left pointing at a
    // released tensor.
    clear_weights();
    store.reset();
    backend = nullptr;
    config = VoxCPM2LocDiTConfig{};
}

void LocDiTModel::clear_weights() {
    weights.transformer.reset();
    for (Tensor** slot : projection_slots(weights)) *slot = nullptr;
}

// Tests presence only, without shapes or a log line, which suits the forward calls that ask each
// time they build a branch. A stack with no layers counts as not loaded.
bool LocDiTModel::has_weights() const {
    const auto slots = projection_slots(weights);
    return std::none_of(slots.begin(), slots.end(), [](Tensor* const* t) { return !*t; }) &&
           !weights.transformer.layers.empty();
}

// --- time embeddings ------------------------------------------------------------------------------

Tensor* LocDiTModel::sinusoidal_embedding(Context* ctx, Tensor* scalar, int dim, float scale) const {
    if (!ctx || !scalar || tensor::nelements(scalar) != 1 || dim < 2 || dim % 2 != 0) {
        return refuse("sinusoidal embedding needs a context, a one-element time and an even width"), nullptr;
    }
    const int half = dim / 2;
    // A width of 2 has one frequency; its exponent is 0 whatever the divisor.
    const float exponent = -kLogMaxPeriod / float(std::max(half - 1, 1));
    // Frequency i is scale * exp(i * exponent), falling from scale to scale / 10000. For dim 8
    // there are 4 frequencies and the exponent is about -3.07, so a scale of 1000 gives roughly
    // 1000, 46.4, 2.15 and 0.1.
    Tensor* freqs = tensor::arange(ctx, 0.0f, float(half), 1.0f);
    freqs = tensor::scale(ctx, tensor::exp(ctx, tensor::scale(ctx, freqs, exponent)), scale);
    // The single time value is repeated to the length of freqs for the elementwise product.
    Tensor* t = tensor::repeat(ctx, tensor::reshape_1d(ctx, scalar, 1), freqs);
    Tensor* phases = tensor::mul(ctx, t, freqs);
    // Sines fill the first half and cosines the second. A time of 0 therefore gives zeros followed
    // by ones, not an all-zero vector.
    return tensor::concat(ctx, tensor::sin(ctx, phases), tensor::cos(ctx, phases), 0);
}

Tensor* LocDiTModel::timestep_mlp(Context* ctx, Tensor* x, Tensor* linear_1_weight, Tensor* linear_1_bias,
                                  Tensor* linear_2_weight, Tensor* linear_2_bias) const {
    // The biases are not tested here, as validate_weights has already required them.
    if (!ctx || !x || !linear_1_weight || !linear_2_weight) {
        return refuse("time MLP needs a context, an input and both weights"), nullptr;
    }
    Tensor* h = tensor::silu(ctx, voxcpm2_linear(ctx, linear_1_weight, linear_1_bias, x));
    return voxcpm2_linear(ctx, linear_2_weight, linear_2_bias, h);
}

Tensor* LocDiTModel::build_time_embedding(Context* ctx, Tensor* t) const {
    // The embedding is as wide as the stack because linear_1 takes hidden_size inputs.
    Tensor* embedding = sinusoidal_embedding(ctx, t, config.transformer.hidden_size, kTimeScale);
    if (!embedding) return nullptr;
    return timestep_mlp(ctx, embedding, weights.time_mlp_linear_1_weight, weights.time_mlp_linear_1_bias,
                        weights.time_mlp_linear_2_weight, weights.time_mlp_linear_2_bias);
}

Tensor* LocDiTModel::build_time_embedding(Context* ctx, float t) const {
    // Tested here because the constant is created in ctx before the other overload can check it.
    if (!ctx) return refuse("time embedding needs a context"), nullptr;
    return build_time_embedding(ctx, tensor::new_constant_f32(ctx, t));
}

// Same embedding as for the time, but with its own MLP, so equal numbers for time and delta still
// lead to different vectors.
Tensor* LocDiTModel::build_delta_time_embedding(Context* ctx, Tensor* dt) const {
    Tensor* embedding = sinusoidal_embedding(ctx, dt, config.transformer.hidden_size, kTimeScale);
    if (!embedding) return nullptr;
    return timestep_mlp(ctx, embedding, weights.delta_time_mlp_linear_1_weight, weights.delta_time_mlp_linear_1_bias,
                        weights.delta_time_mlp_linear_2_weight, weights.delta_time_mlp_linear_2_bias);
}

Tensor* LocDiTModel::build_time_token(Context* ctx, Tensor* t_scalar, Tensor* dt_scalar) const {
    Tensor* time = build_time_embedding(ctx, t_scalar);
    // Skipped when the time part failed, so the one null test below covers both parts.
    Tensor* delta = time ? build_delta_time_embedding(ctx, dt_scalar) : nullptr;
    if (!delta) return nullptr;
    // Shaped as one row of hidden_size values, ready to be joined to or added onto condition
    // tokens.
    return tensor::reshape_2d(ctx, tensor::add(ctx, time, delta), config.transformer.hidden_size, 1);
}

// --- token sequences ------------------------------------------------------------------------------

Tensor* LocDiTModel::build_cfg_mask(Context* ctx, int branch_len) const {
    // branch_len counts the tokens of one branch; the pair is twice as long.
    if (!ctx || branch_len < 1) return refuse("guidance mask needs a context and a positive length"), nullptr;
    return voxcpm2_build_cfg_pair_attention_mask(ctx, branch_len);
}

Tensor* LocDiTModel::project_input(Context* ctx, Tensor* x) const {
    if (!ctx || !x || !weights.in_proj_weight || x->ne[0] != config.feat_dim) {
        return refuse("input projection needs a context, loaded weights and feat_dim values per frame"), nullptr;
    }
    return voxcpm2_linear(ctx, weights.in_proj_weight, weights.in_proj_bias, x);
}

Tensor* LocDiTModel::project_condition(Context* ctx, Tensor* cond) const {
    if (!ctx || !cond || !weights.cond_proj_weight || cond->ne[0] != config.feat_dim) {
        return refuse("condition projection needs a context, loaded weights and feat_dim values per frame"), nullptr;
    }
    return voxcpm2_linear(ctx, weights.cond_proj_weight, weights.cond_proj_bias, cond);
}

Tensor* LocDiTModel::reshape_mu_tokens(Context* ctx, Tensor* mu) const {
    const int64_t hidden = config.transformer.hidden_size;
    // hidden is tested before the remainder is taken, since a configured size of 0 would divide by
    // zero. With a hidden size of 1024, 2048 values make 2 tokens and 1500 are refused.
    if (!ctx || !mu || hidden < 1 || tensor::nelements(mu) < 1 || tensor::nelements(mu) % hidden != 0) {
        return refuse("condition must hold whole tokens of the hidden size"), nullptr;
    }
    // A reshape needs its values in one unbroken block, so a view with gaps is copied first.
    if (!tensor::is_contiguous(mu)) mu = tensor::cont(ctx, mu);
    return tensor::reshape_2d(ctx, mu, hidden, tensor::nelements(mu) / hidden);
}

// time_token must not be null; both callers test it beforehand. The returned length has to equal
// the number of rows in tokens, because later row offsets are computed from it.
LocDiTModel::Prefix LocDiTModel::build_prefix(Context* ctx, Tensor* mu, Tensor* time_token) const {
    Tensor* tokens = reshape_mu_tokens(ctx, mu);
    if (!tokens) return {};
    const int k = int(tokens->ne[1]);
    if (config.mu_plus_time) {
        if (k != 1) return refuse("a version 1 model takes exactly one condition token"), Prefix{};
        return {tensor::add(ctx, tokens, time_token), 1};
    }
    // The time token goes last: two condition tokens give a prefix of length 3.
    return {tensor::concat(ctx, tokens, time_token, 1), k + 1};
}

Tensor* LocDiTModel::forward_projected(Context* ctx, Tensor* x_proj, Tensor* prefix_tokens, Tensor* cond,
                                       int prefix_len, int cond_len, int x_len) const {
    const int64_t hidden = config.transformer.hidden_size;
    // A condition with a count of 0 is left out of the sequence altogether.
    const bool with_cond = cond && cond_len > 0;
    // The counts are compared with the tensors because the kept rows are located from the counts
    // alone; a wrong one would pick the wrong rows.
    if (!ctx || !x_proj || !prefix_tokens || !has_weights() || x_proj->ne[0] != hidden || x_proj->ne[1] != x_len ||
        x_len < 1 || prefix_tokens->ne[0] != hidden || prefix_tokens->ne[1] != prefix_len ||
        (with_cond && (cond->ne[0] != hidden || cond->ne[1] != cond_len))) {
        return refuse("branch needs loaded weights and hidden-width tokens of the stated counts"), nullptr;
    }
    Tensor* seq = with_cond ? tensor::concat(ctx, prefix_tokens, cond, 1) : prefix_tokens;
    seq = tensor::concat(ctx, seq, x_proj, 1);
    // With a prefix of 3, 4 condition frames and 4 input frames the sequence has 11 rows, and rows
    // 7 to 10 are kept.
    const VoxCPM2KeptRows kept = output_rows(ctx, prefix_len + (with_cond ? cond_len : 0), x_len, 1, 0);
    Tensor* out =
        voxcpm2_transformer_forward(ctx, config.transformer, weights.transformer, seq, nullptr, nullptr, &kept);
    return out ? voxcpm2_linear(ctx, weights.out_proj_weight, weights.out_proj_bias, out) : nullptr;
}

Tensor* LocDiTModel::forward_single(Context* ctx, Tensor* x, Tensor* mu, Tensor* t_scalar, Tensor* cond,
                                    Tensor* dt_scalar) const {
    Tensor* x_proj = project_input(ctx, x);
    if (!x_proj) return nullptr;
    const int cond_len = frames_of(cond);
    Tensor* cond_proj = cond_len > 0 ? project_condition(ctx, cond) : nullptr;
    // Having no condition is fine, but one that has frames and cannot be projected ends the call.
    if (cond_len > 0 && !cond_proj) return nullptr;
    Tensor* time_token = build_time_token(ctx, t_scalar, dt_scalar);
    // An empty prefix stands in for a failed time token, so a single test catches either failure.
    const Prefix prefix = time_token ? build_prefix(ctx, mu, time_token) : Prefix{};
    if (!prefix.tokens) return nullptr;
    return forward_projected(ctx, x_proj, prefix.tokens, cond_proj, prefix.length, cond_len, int(x_proj->ne[1]));
}

// --- the guidance pair ----------------------------------------------------------------------------

void LocDiTModel::forward_cfg_pair_projected(Context* ctx, Tensor* x_proj, Tensor* mu, Tensor* time_token,
                                             Tensor* cond, int cond_len, Tensor*& conditioned,
                                             Tensor*& unconditioned) const {
    // Cleared first, so an early return leaves both null; callers rely on the two being set
    // together or not at all.
    conditioned = unconditioned = nullptr;
    const int64_t hidden = config.transformer.hidden_size;
    const bool with_cond = cond && cond_len > 0;
    if (!ctx || !x_proj || !mu || !time_token || !has_weights() || x_proj->ne[0] != hidden || x_proj->ne[1] < 1 ||
        (with_cond && (cond->ne[0] != hidden || cond->ne[1] != cond_len))) {
        refuse("guidance pair needs loaded weights and hidden-width frames");
        return;
    }
    const Prefix with_mu = build_prefix(ctx, mu, time_token);
    if (!with_mu.tokens) return;
    // Only the condition tokens are zeroed; the time token and condition frames stay in both
    // branches. The token count is unchanged, so branch_len holds for either one.
    const Prefix without_mu = build_prefix(ctx, tensor::scale(ctx, mu, 0.0f), time_token);
    const int x_len = int(x_proj->ne[1]);
    const int frames = with_cond ? cond_len : 0;
    const int branch_len = with_mu.length + frames + x_len;

    // When the pair would exceed max_seq_len, each branch runs as a sequence of its own. With the
    // loaded limit of 4096, a branch of 2048 tokens still shares one sequence and one of 2049 does
    // not.
    if (2 * branch_len > config.transformer.max_seq_len) {
        conditioned = forward_projected(ctx, x_proj, with_mu.tokens, cond, with_mu.length, frames, x_len);
        unconditioned = forward_projected(ctx, x_proj, without_mu.tokens, cond, without_mu.length, frames, x_len);
        // One branch is of no use without the other, so a single failure clears both.
        if (!conditioned || !unconditioned) conditioned = unconditioned = nullptr;
        return;
    }
    // The condition and input frames are the same for both branches, so they are joined once and
    // used twice.
    Tensor* tail = with_cond ? tensor::concat(ctx, cond, x_proj, 1) : x_proj;
    Tensor* seq = tensor::concat(ctx, tensor::concat(ctx, with_mu.tokens, tail, 1),
                                 tensor::concat(ctx, without_mu.tokens, tail, 1), 1);
    // With a prefix of 3, 4 condition frames and 4 input frames, branch_len is 11 and the kept
    // rows are 7 to 10 and 18 to 21.
    VoxCPM2KeptRows kept = output_rows(ctx, with_mu.length + frames, x_len, 2, branch_len);
    kept.mask = voxcpm2_build_cfg_pair_attention_mask(ctx, branch_len, x_len);
    // Both branches count their positions from 0, and the mask has to keep them from seeing each
    // other; otherwise the result would differ from that of two separate passes.
    Tensor* out = voxcpm2_transformer_forward(ctx, config.transformer, weights.transformer, seq,
                                              voxcpm2_build_cfg_pair_positions(ctx, branch_len),
                                              build_cfg_mask(ctx, branch_len), &kept);
    if (!out) return;
    Tensor* both = voxcpm2_linear(ctx, weights.out_proj_weight, weights.out_proj_bias, out);
    // The kept rows lie one branch after the other: with x_len 4, rows 0 to 3 are conditioned and
    // 4 to 7 unconditioned. Both results are views into the same tensor.
    conditioned = tensor::view_2d(ctx, both, both->ne[0], x_len, both->nb[1], 0);
    unconditioned = tensor::view_2d(ctx, both, both->ne[0], x_len, both->nb[1], both->nb[1] * size_t(x_len));
}

void LocDiTModel::forward_cfg_pair(Context* ctx, Tensor* x, Tensor* mu, Tensor* t_scalar, Tensor* cond,
                                   Tensor* dt_scalar, Tensor*& conditioned, Tensor*& unconditioned) const {
    // Needed here as well, because the projections below can fail before the inner call clears the
    // outputs.
    conditioned = unconditioned = nullptr;
    Tensor* x_proj = project_input(ctx, x);
    if (!x_proj) return;
    const int cond_len = frames_of(cond);
    Tensor* cond_proj = cond_len > 0 ? project_condition(ctx, cond) : nullptr;
    if (cond_len > 0 && !cond_proj) return;
    Tensor* time_token = build_time_token(ctx, t_scalar, dt_scalar);
    if (!time_token) return;
    forward_cfg_pair_projected(ctx, x_proj, mu, time_token, cond_proj, cond_len, conditioned, unconditioned);
}

Tensor* LocDiTModel::forward_cfg_pair(Context* ctx, Tensor* x, Tensor* mu, float t, Tensor* cond, float dt,
                                      float cfg) const {
    if (!ctx) return refuse("guidance pair needs a context"), nullptr;
    Tensor* conditioned = nullptr;
    Tensor* unconditioned = nullptr;
    forward_cfg_pair(ctx, x, mu, tensor::new_constant_f32(ctx, t), cond, tensor::new_constant_f32(ctx, dt),
                     conditioned, unconditioned);
    // Testing one is enough, since both are set or both are null.
    if (!conditioned) return nullptr;
    // Moves from the unconditioned result towards the conditioned one and beyond: values 1 and 3
    // with a cfg of 2 give 1 + 2 * 2 = 5. A cfg of 1 gives the conditioned result, 0 the
    // unconditioned one.
    return tensor::add(ctx, unconditioned, tensor::scale(ctx, tensor::sub(ctx, conditioned, unconditioned), cfg));
}

// --- the precomputed time table -------------------------------------------------------------------

std::vector<float> LocDiTModel::precompute_cfg_time_table(const std::vector<float>& timesteps,
                                                          tensor::Backend* backend_in) const {
    if (timesteps.empty()) return {};
    // A backend passed in takes precedence over the model's own.
    tensor::Backend* target = backend_in ? backend_in : backend;
    if (!target) {
        lm::log_err("LocDiTModel: cannot precompute time table without backend\n");
        return {};
    }
    TensorContextGuard ctx(tensor::init({kTimeTableContextBytes, nullptr, true}));
    if (!ctx.get()) {
        lm::log_err("LocDiTModel: failed to allocate time-table context\n");
        return {};
    }
    // The only input that changes: the graph is built once and run again for each timestep with a
    // new value in t.
    Tensor* t = tensor::new_tensor_1d(ctx.get(), tensor::Type::F32, 1);
    tensor::set_input(t);
    Tensor* time = build_time_embedding(ctx.get(), t);
    // The delta time is fixed at 0, so a row stands for what build_time_token yields with a delta
    // of 0 and for no other step size.
    Tensor* delta = time ? build_delta_time_embedding(ctx.get(), tensor::new_constant_f32(ctx.get(), 0.0f)) : nullptr;
    Tensor* out = delta ? tensor::add(ctx.get(), time, delta) : nullptr;
    tensor::Graph* graph = tensor::new_graph_custom(ctx.get(), kTimeTableGraphNodes, false);
    if (out) {
        tensor::set_output(out);
        tensor::build_forward_expand(graph, out);
    }
    // A failed embedding gives a null buffer too, so both failures end in the branch below.
    // Declared after ctx, the guard releases the buffer before the context.
    BackendBufferGuard buffer(out ? tensor::backend_alloc_ctx_tensors(ctx.get(), target) : nullptr);
    if (!buffer.get()) {
        lm::log_err("LocDiTModel: failed to allocate time-table graph buffer\n");
        return {};
    }
    const size_t hidden = size_t(config.transformer.hidden_size);
    // Row i starts at i * hidden: 10 timesteps at a hidden size of 1024 take 10240 floats.
    std::vector<float> table(timesteps.size() * hidden);
    for (size_t i = 0; i < timesteps.size(); ++i) {
        // Possible only now, because t has no memory until the buffer is allocated.
        tensor::backend_tensor_set(t, &timesteps[i], 0, sizeof(float));
        if (tensor::backend_graph_compute(target, graph) != tensor::Status::SUCCESS) {
            lm::log_err("LocDiTModel: time-table graph compute failed\n");
            // One failed step discards the rows already filled, so the caller does not get a
            // partly filled table.
            return {};
        }
        tensor::backend_tensor_get(out, table.data() + i * hidden, 0, hidden * sizeof(float));
    }
    return table;
}
