/*
 * Turns noise into a feature patch by stepping from time 1 down to 0 along a velocity that the
 * LocDiT model predicts, with classifier-free guidance. solve chains all steps into one graph in
 * the caller's context and leaves running it to the caller. solve_per_step instead has
 * step_velocity build, allocate and run a graph for each step, and keeps the patch in host memory
 * in between. Both use the same time grid, the same count of skipped leading steps and the same
 * guidance formula, but each has its own loop, so a change to the stepping rule belongs in both.
 */
#include "voxcpm2_cfm.h"

#include <algorithm>
#include <cmath>

#include "lm/common_log.h"
#include "voxcpm2_components.h"
#include "voxcpm2_locdit.h"

namespace {

using tensor::Context;
using tensor::Tensor;

constexpr float kHalfPi = 1.5707964f;
// Keeps the optimised scale defined when the unconditioned velocity is all zeros: the result is
// then 0 instead of 0/0.
constexpr float kScaleEps = 0.00000001f;
// 256 MiB for tensor and graph records; the tensor data lives in the backend buffer.
constexpr size_t kStepContextBytes = 268435456;
constexpr size_t kStepGraphNodes = 65536;

Tensor* refuse(const char* what) {
    lm::log_err("UnifiedCFMSolver: %s\n", what);
    return nullptr;
}

// [ne0, 1] has the extents of a vector of ne0 values.
Tensor* input_2d(Context* ctx, int64_t ne0, int64_t ne1) {
    Tensor* t = tensor::new_tensor_2d(ctx, tensor::Type::F32, ne0, ne1);
    tensor::set_input(t);
    return t;
}

// A null tensor counts as done, which lets step_velocity pass its prefix input even when there is
// none. The byte count comes from the vector, so the caller must have matched it to the tensor.
bool upload(Tensor* t, const std::vector<float>& values) {
    return !t || tensor::backend_tensor_set(t, values.data(), 0, values.size() * sizeof(float));
}

}  // namespace

// Gives n + 1 falling times from 1 to 0. The bend term vanishes at both ends, and a positive bend
// lifts the points between, which makes the early steps shorter. For n = 2, bend 0 gives 1, 0.5, 0
// and bend 1 gives 1, 0.707, 0. The grid is empty for n below 1, so callers check n before reading
// its first two entries.
std::vector<float> UnifiedCFMSolver::build_timesteps(int n, float bend) {
    if (n <= 0) return {};
    std::vector<float> grid(size_t(n) + 1);
    for (int i = 0; i <= n; ++i) {
        const float t = 1.0f - float(i) / float(n);
        grid[size_t(i)] = t + bend * (std::cos(t * kHalfPi) - 1.0f + t);
    }
    return grid;
}

std::vector<float> UnifiedCFMSolver::build_timesteps(int n) const { return build_timesteps(n, sway); }

// How many leading steps are skipped: 4% of n + 1, rounded down, but at least one. 10 steps give
// 0.44 and so 1; 50 give 2.04 and so 2. A single step is never skipped, as the result would be the
// bare noise.
int UnifiedCFMSolver::zero_velocity_steps(int n) {
    if (n <= 1) return 0;
    const float share = float(n + 1) * 0.04f;
    return std::max(int(share), 1);
}

// The factor that brings the unconditioned velocity closest to the conditioned one: their dot
// product over the squared length of the unconditioned. For (3, 1) and (1, 1) it is 4 / 2 = 2. The
// sums run over the whole tensor, so one factor serves the whole patch.
Tensor* UnifiedCFMSolver::optimized_scale(Context* ctx, Tensor* conditioned, Tensor* unconditioned, float eps) const {
    if (!ctx || !conditioned || !unconditioned) return refuse("optimized scale needs a context and two velocities");
    Tensor* dot = tensor::sum(ctx, tensor::mul(ctx, conditioned, unconditioned));
    Tensor* norm = tensor::sum(ctx, tensor::sqr(ctx, unconditioned));
    return tensor::div(ctx, dot, tensor::add(ctx, norm, tensor::new_constant_f32(ctx, eps)));
}

// Returns a view into the table, not a copy. Row 2 at hidden size 1024 starts at element 2048, so
// the table must hold at least 3072; the sum is done in 64 bits so that it cannot overflow.
Tensor* UnifiedCFMSolver::time_embedding_from_table(Context* ctx, Tensor* table, int hidden_size, int step) const {
    if (!ctx || !table || hidden_size < 1 || step < 0 ||
        (int64_t(step) + 1) * hidden_size > tensor::nelements(table)) {
        return refuse("time table has no such row");
    }
    return tensor::view_1d(ctx, table, hidden_size, size_t(step) * size_t(hidden_size) * tensor::element_size(table));
}

// v = u' + cfg * (c - u'), where u' is u scaled by the optimised scale or u itself.
Tensor* UnifiedCFMSolver::guided_velocity(Context* ctx, Tensor* conditioned, Tensor* unconditioned, float cfg,
                                          bool use_zero_star) const {
    Tensor* u = unconditioned;
    // The one-element scale broadcasts in the product, so it needs no repeat.
    if (use_zero_star) u = tensor::mul(ctx, u, optimized_scale(ctx, conditioned, unconditioned, kScaleEps));
    // With c = 3 and u' = 1, cfg 2 gives 1 + 2 * 2 = 5. A cfg of 1 gives back c, and larger values
    // push further away from u'.
    return tensor::add(ctx, u, tensor::scale(ctx, tensor::sub(ctx, conditioned, u), cfg));
}

// Expects cond already projected but projects x itself, because x changes with each step and the
// prefix does not.
Tensor* UnifiedCFMSolver::compute_velocity_with_cfg(Context* ctx, Tensor* x, Tensor* mu, Tensor* cond, int cond_len,
                                                    Tensor* delta_time_embedding, Tensor* time_row, float t, float cfg,
                                                    bool use_zero_star, const LocDiTModel& dit_model) const {
    if (!ctx || !x || !mu) return refuse("velocity needs a context, a patch and a condition");
    Tensor* x_proj = dit_model.project_input(ctx, x);
    Tensor* time = time_row ? time_row : dit_model.build_time_embedding(ctx, t);
    if (!x_proj || !time) return nullptr;
    // A table row is used as it stands, so its rows must already include the delta embedding to
    // match the computed path.
    if (!time_row && delta_time_embedding) time = tensor::add(ctx, time, delta_time_embedding);
    Tensor* time_token = tensor::reshape_2d(ctx, time, dit_model.config.transformer.hidden_size, 1);
    Tensor* conditioned = nullptr;
    Tensor* unconditioned = nullptr;
    dit_model.forward_cfg_pair_projected(ctx, x_proj, mu, time_token, cond, cond_len, conditioned, unconditioned);
    if (!conditioned) return nullptr;
    return guided_velocity(ctx, conditioned, unconditioned, cfg, use_zero_star);
}

Tensor* UnifiedCFMSolver::solve(Context* ctx, Tensor* noise, Tensor* mu, Tensor* cond,
                                const LocDiTModel& dit_model) const {
    return solve(ctx, noise, mu, cond, dit_model, n_steps, cfg_value, temperature, sway, use_cfg_zero_star, nullptr);
}

// Builds the graph for all n steps and returns its final patch, or null if an input does not fit
// or a part cannot be built. The prefix tensor is required but may have no frames. A table needs n
// rows even when leading steps are skipped.
Tensor* UnifiedCFMSolver::solve(Context* ctx, Tensor* noise, Tensor* mu, Tensor* cond, const LocDiTModel& dit_model,
                                int n, float cfg, float temp, float bend, bool use_zero_star, Tensor* table) const {
    const int64_t hidden = dit_model.config.transformer.hidden_size;
    const int64_t feat = dit_model.config.feat_dim;
    if (!ctx || !noise || !mu || !cond || noise->ne[0] != feat || cond->ne[0] != feat || hidden < 1 ||
        tensor::nelements(mu) % hidden != 0 || n <= 0 || (table && tensor::nelements(table) < int64_t(n) * hidden)) {
        return refuse("solve needs feat_dim-wide noise and prefix frames, whole condition tokens, steps and a "
                      "table row per step");
    }
    Tensor* x = temp == 1.0f ? noise : tensor::scale(ctx, noise, temp);
    const std::vector<float> grid = build_timesteps(n, bend);
    const int zero_steps = use_zero_star ? zero_velocity_steps(n) : 0;
    float t = grid[0];
    float dt = grid[0] - grid[1];

    const int cond_len = int(cond->ne[1]);
    Tensor* cond_proj = cond_len >= 1 ? dit_model.project_condition(ctx, cond) : nullptr;
    // The delta is a constant zero, so its embedding is the same for every step and is built once.
    Tensor* delta = table ? nullptr : dit_model.build_delta_time_embedding(ctx, tensor::new_constant_f32(ctx, 0.0f));
    if ((cond_len >= 1 && !cond_proj) || (!table && !delta)) return nullptr;

    for (int k = 1; k <= n; ++k) {
        // A zero velocity leaves x as it is, so such a step adds nothing to the graph.
        if (k > zero_steps) {
            // Rows are counted by step, skipped ones included: with one skipped step the first row
            // read is row 1.
            Tensor* row = table ? time_embedding_from_table(ctx, table, int(hidden), k - 1) : nullptr;
            Tensor* v = compute_velocity_with_cfg(ctx, x, mu, cond_proj, cond_len, delta, row, t, cfg, use_zero_star,
                                                  dit_model);
            if (!v) return nullptr;
            // Subtracted, because time falls from 1 to 0 while dt is positive.
            x = tensor::sub(ctx, x, tensor::scale(ctx, v, dt));
        }
        // Time moves on in skipped steps too. After step k, t stands at grid point k and dt spans
        // the gap to the next; the last step has none. For the grid 1, 0.707, 0 the two steps are
        // 0.293 and 0.707.
        t = t - dt;
        if (k < n) dt = t - grid[size_t(k) + 1];
    }
    return x;
}

// Evaluates the guided velocity once at time t, with a context, graph and buffer of its own. An
// empty result means failure.
std::vector<float> UnifiedCFMSolver::step_velocity(tensor::Backend* backend, const std::vector<float>& x,
                                                   const std::vector<float>& lm_hidden,
                                                   const std::vector<float>& residual_hidden,
                                                   const std::vector<float>& cond, float t, float cfg,
                                                   bool use_zero_star, const LocDiTModel& dit_model,
                                                   const VoxCPM2Projections& projections) const {
    CfmTensorContextGuard guard(tensor::init({kStepContextBytes, nullptr, true}));
    Context* ctx = guard.get();
    if (!ctx) return {};
    const int64_t feat = dit_model.config.feat_dim, frames = dit_model.config.patch_size;
    Tensor* x_in = input_2d(ctx, feat, frames);
    Tensor* lm_in = input_2d(ctx, int64_t(lm_hidden.size()), 1);
    Tensor* residual_in = input_2d(ctx, int64_t(residual_hidden.size()), 1);
    Tensor* cond_in = cond.empty() ? nullptr : input_2d(ctx, feat, frames);
    Tensor* mu = projections.build_dit_condition(ctx, lm_in, residual_in);
    if (!mu) return {};
    Tensor* conditioned = nullptr;
    Tensor* unconditioned = nullptr;
    dit_model.forward_cfg_pair(ctx, x_in, mu, tensor::new_constant_f32(ctx, t), cond_in,
                               tensor::new_constant_f32(ctx, 0.0f), conditioned, unconditioned);
    if (!conditioned) return {};
    Tensor* v = guided_velocity(ctx, conditioned, unconditioned, cfg, use_zero_star);
    tensor::set_output(v);
    tensor::Graph* graph = tensor::new_graph_custom(ctx, kStepGraphNodes, false);
    tensor::build_forward_expand(graph, v);
    // Comes after the whole graph is built, so that every tensor in the context gets memory, and
    // before the uploads, which need that memory.
    CfmBackendBufferGuard buffer(tensor::backend_alloc_ctx_tensors(ctx, backend));
    if (!buffer.get()) return {};
    if (!upload(x_in, x) || !upload(lm_in, lm_hidden) || !upload(residual_in, residual_hidden) ||
        !upload(cond_in, cond)) {
        return {};
    }
    if (tensor::backend_graph_compute(backend, graph) != tensor::Status::SUCCESS) return {};
    return tensor_to_vector(v);
}

// Returns an empty vector on failure. With n below 1 the noise comes back as given, without the
// temperature applied.
std::vector<float> UnifiedCFMSolver::solve_per_step(tensor::Backend* backend, const std::vector<float>& noise,
                                                    const std::vector<float>& lm_hidden,
                                                    const std::vector<float>& residual_hidden,
                                                    const std::vector<float>& cond, const LocDiTModel& dit_model,
                                                    const VoxCPM2Projections& projections, int n, float cfg,
                                                    float temp, float bend, bool use_zero_star) const {
    const int64_t patch = int64_t(dit_model.config.feat_dim) * dit_model.config.patch_size;
    if (!backend || patch <= 0 || int64_t(noise.size()) != patch) return {};
    if (n <= 0) return noise;
    // Prefix frames are one whole patch or none; anything else would not fit the input tensor.
    if (!cond.empty() && int64_t(cond.size()) != patch) return {};
    if (lm_hidden.empty() || residual_hidden.empty()) return {};

    std::vector<float> x = noise;
    if (temp != 1.0f) {
        for (float& value : x) value *= temp;
    }
    const std::vector<float> grid = build_timesteps(n, bend);
    const int zero_steps = use_zero_star ? zero_velocity_steps(n) : 0;
    float t = grid[0];
    float dt = grid[0] - grid[1];
    for (int k = 1; k <= n; ++k) {
        if (k > zero_steps) {
            const std::vector<float> v = step_velocity(backend, x, lm_hidden, residual_hidden, cond, t, cfg,
                                                       use_zero_star, dit_model, projections);
            // Also catches a failed step, which returns an empty vector.
            if (v.size() != x.size()) return {};
            for (size_t i = 0; i < x.size(); ++i) x[i] -= dt * v[i];
        }
        t = t - dt;
        if (k < n) dt = t - grid[size_t(k) + 1];
    }
    // A single NaN or infinity makes the whole result empty, so the caller sees it as any other
    // failure.
    if (!std::all_of(x.begin(), x.end(), [](float value) { return std::isfinite(value); })) return {};
    return x;
}
