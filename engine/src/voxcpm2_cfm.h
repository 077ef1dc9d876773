// The flow-matching solver: explicit Euler steps from noise (flow time 1) to a clean latent patch
// (flow time 0) on a bent time grid, each step guided by the diffusion transformer's conditioned and
// unconditioned velocities with the optimised guidance scale, the first steps with zero velocity.
#pragma once

#include <cstdint>
#include <vector>

#include "tensor/backend.h"
#include "tensor/tensor.h"
#include "voxcpm2_graph_utils.h"

class LocDiTModel;
class VoxCPM2Projections;

// The per-step form's scope owners: each step's context and buffer go on every path out of it.
using CfmTensorContextGuard = TensorContextGuard;
using CfmBackendBufferGuard = BackendBufferGuard;

class UnifiedCFMSolver {
public:
    int32_t n_steps = 10;
    float cfg_value = 2.0f;
    float temperature = 1.0f;
    float sway = 1.0f;
    bool use_cfg_zero_star = true;

    // n_steps + 1 flow times from 1 down to 0; empty unless n_steps > 0.
    static std::vector<float> build_timesteps(int n_steps, float sway);
    std::vector<float> build_timesteps(int n_steps) const;
    // The steps at the start of a solve that use zero velocity.
    static int zero_velocity_steps(int n_steps);

    // Graph builders: a broken precondition logs one line and gives null.
    // One element: sum(conditioned * unconditioned) / (sum(unconditioned^2) + eps).
    tensor::Tensor* optimized_scale(tensor::Context* ctx, tensor::Tensor* conditioned, tensor::Tensor* unconditioned,
                                    float eps) const;
    // Row `step` of a table of hidden_size-wide time tokens.
    tensor::Tensor* time_embedding_from_table(tensor::Context* ctx, tensor::Tensor* precomputed_time_table,
                                              int hidden_size, int step) const;
    // The guided velocity for the current patch x; cond holds cond_len projected prefix frames or is null.
    tensor::Tensor* compute_velocity_with_cfg(tensor::Context* ctx, tensor::Tensor* x, tensor::Tensor* mu,
                                              tensor::Tensor* cond, int cond_len,
                                              tensor::Tensor* delta_time_embedding, tensor::Tensor* time_row,
                                              float t, float cfg, bool use_zero_star,
                                              const LocDiTModel& dit_model) const;
    tensor::Tensor* solve(tensor::Context* ctx, tensor::Tensor* noise, tensor::Tensor* mu, tensor::Tensor* cond,
                          const LocDiTModel& dit_model) const;
    // The whole solve unrolled into the caller's graph: [feat_dim, x_len] from noise of that shape.
    tensor::Tensor* solve(tensor::Context* ctx, tensor::Tensor* noise, tensor::Tensor* mu, tensor::Tensor* cond,
                          const LocDiTModel& dit_model, int n_steps, float cfg, float temperature, float sway,
                          bool use_zero_star, tensor::Tensor* precomputed_time_table) const;

    // One small graph per step on the backend, host values in and out. The prefix frames are a whole
    // patch or empty (none). Empty on any failure or a non-finite result.
    std::vector<float> solve_per_step(tensor::Backend* backend, const std::vector<float>& noise,
                                      const std::vector<float>& lm_hidden, const std::vector<float>& residual_hidden,
                                      const std::vector<float>& cond, const LocDiTModel& dit_model,
                                      const VoxCPM2Projections& projections, int n_steps, float cfg,
                                      float temperature, float sway, bool use_zero_star) const;

private:
    tensor::Tensor* guided_velocity(tensor::Context* ctx, tensor::Tensor* conditioned, tensor::Tensor* unconditioned,
                                    float cfg, bool use_zero_star) const;
    std::vector<float> step_velocity(tensor::Backend* backend, const std::vector<float>& x,
                                     const std::vector<float>& lm_hidden, const std::vector<float>& residual_hidden,
                                     const std::vector<float>& cond, float t, float cfg, bool use_zero_star,
                                     const LocDiTModel& dit_model, const VoxCPM2Projections& projections) const;
};
