// The local diffusion transformer: the velocity estimator of the flow-matching solver. For one latent
// patch it reads condition tokens, a time token, optional prefix frames and the patch's noisy frames,
// and predicts the velocity towards clean latents. The guided and unguided branches of classifier-free
// guidance run together as one batch whose mask keeps them apart.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tensor/backend.h"
#include "tensor/tensor.h"
#include "voxcpm2_transformer.h"
#include "voxcpm2_weight_store.h"

struct VoxCPM2LocDiTConfig {
    int32_t feat_dim = 64;
    int32_t patch_size = 4;
    float cfg_rate = 2.0f;
    bool mu_plus_time = false;  // version 1: the condition token and the time token are summed
    VoxCPM2TransformerConfig transformer;
};

struct VoxCPM2LocDiTWeights {
    tensor::Tensor* in_proj_weight = nullptr;    // [feat_dim, hidden_size]
    tensor::Tensor* in_proj_bias = nullptr;      // [hidden_size]
    tensor::Tensor* cond_proj_weight = nullptr;  // [feat_dim, hidden_size]
    tensor::Tensor* cond_proj_bias = nullptr;    // [hidden_size]
    tensor::Tensor* out_proj_weight = nullptr;   // [hidden_size, feat_dim]
    tensor::Tensor* out_proj_bias = nullptr;     // [feat_dim]
    tensor::Tensor* time_mlp_linear_1_weight = nullptr;
    tensor::Tensor* time_mlp_linear_1_bias = nullptr;
    tensor::Tensor* time_mlp_linear_2_weight = nullptr;
    tensor::Tensor* time_mlp_linear_2_bias = nullptr;
    tensor::Tensor* delta_time_mlp_linear_1_weight = nullptr;
    tensor::Tensor* delta_time_mlp_linear_1_bias = nullptr;
    tensor::Tensor* delta_time_mlp_linear_2_weight = nullptr;
    tensor::Tensor* delta_time_mlp_linear_2_bias = nullptr;
    VoxCPM2TransformerWeights transformer;
};

class LocDiTModel {
public:
    LocDiTModel() = default;
    ~LocDiTModel() { free(); }
    LocDiTModel(const LocDiTModel&) = delete;
    LocDiTModel& operator=(const LocDiTModel&) = delete;

    bool init_from_gguf(const std::string& acoustic_path, tensor::Backend* backend);
    // Adopts tensors owned elsewhere (the frequency-factor context and buffer stay the caller's); on
    // failure the references are cleared again.
    bool init_manual(const VoxCPM2LocDiTConfig& config, const VoxCPM2LocDiTWeights& weights);
    bool bind_from_store();
    bool validate_weights() const;
    void free();

    // Graph builders. A broken precondition (missing context or input, a width that does not fit)
    // logs one line and gives null before adding any operation.
    tensor::Tensor* sinusoidal_embedding(tensor::Context* ctx, tensor::Tensor* scalar, int dim, float scale) const;
    tensor::Tensor* timestep_mlp(tensor::Context* ctx, tensor::Tensor* x, tensor::Tensor* linear_1_weight,
                                 tensor::Tensor* linear_1_bias, tensor::Tensor* linear_2_weight,
                                 tensor::Tensor* linear_2_bias) const;
    tensor::Tensor* build_time_embedding(tensor::Context* ctx, tensor::Tensor* t) const;
    tensor::Tensor* build_time_embedding(tensor::Context* ctx, float t) const;
    tensor::Tensor* build_delta_time_embedding(tensor::Context* ctx, tensor::Tensor* dt) const;
    // [hidden_size, 1]: the time and the time-step-width embeddings summed.
    tensor::Tensor* build_time_token(tensor::Context* ctx, tensor::Tensor* t_scalar, tensor::Tensor* dt_scalar) const;
    tensor::Tensor* build_cfg_mask(tensor::Context* ctx, int branch_len) const;
    tensor::Tensor* project_input(tensor::Context* ctx, tensor::Tensor* x) const;
    tensor::Tensor* project_condition(tensor::Context* ctx, tensor::Tensor* cond) const;
    tensor::Tensor* reshape_mu_tokens(tensor::Context* ctx, tensor::Tensor* mu) const;

    // One branch: [prefix tokens, projected prefix frames, projected frames of x] through the stack;
    // the x_len outputs after the prefix come back as [feat_dim, x_len].
    tensor::Tensor* forward_projected(tensor::Context* ctx, tensor::Tensor* x_proj, tensor::Tensor* prefix_tokens,
                                      tensor::Tensor* cond, int prefix_len, int cond_len, int x_len) const;
    tensor::Tensor* forward_single(tensor::Context* ctx, tensor::Tensor* x, tensor::Tensor* mu,
                                   tensor::Tensor* t_scalar, tensor::Tensor* cond, tensor::Tensor* dt_scalar) const;
    // Both velocities of the guidance pair; the slots are null after a broken precondition.
    void forward_cfg_pair_projected(tensor::Context* ctx, tensor::Tensor* x_proj, tensor::Tensor* mu,
                                    tensor::Tensor* time_token, tensor::Tensor* cond, int cond_len,
                                    tensor::Tensor*& conditioned, tensor::Tensor*& unconditioned) const;
    void forward_cfg_pair(tensor::Context* ctx, tensor::Tensor* x, tensor::Tensor* mu, tensor::Tensor* t_scalar,
                          tensor::Tensor* cond, tensor::Tensor* dt_scalar, tensor::Tensor*& conditioned,
                          tensor::Tensor*& unconditioned) const;
    // Plain guidance: unconditioned + cfg * (conditioned - unconditioned).
    tensor::Tensor* forward_cfg_pair(tensor::Context* ctx, tensor::Tensor* x, tensor::Tensor* mu, float t,
                                     tensor::Tensor* cond, float dt, float cfg) const;

    // The time token of every flow time, computed now: count * hidden_size floats, empty on failure.
    std::vector<float> precompute_cfg_time_table(const std::vector<float>& timesteps, tensor::Backend* backend) const;

    VoxCPM2LocDiTConfig config;
    VoxCPM2LocDiTWeights weights;
    tensor::Backend* backend = nullptr;
    std::unique_ptr<VoxCPM2GGUFWeightStore> store;

private:
    struct Prefix {
        tensor::Tensor* tokens = nullptr;  // [hidden_size, length]
        int length = 0;
    };
    Prefix build_prefix(tensor::Context* ctx, tensor::Tensor* mu, tensor::Tensor* time_token) const;
    bool has_weights() const;
    void clear_weights();
};
