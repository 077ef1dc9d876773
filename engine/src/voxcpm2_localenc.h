// The local encoder: one latent audio patch in, one vector of the local transformer width out. The
// patch's frames are projected, a learned class token goes in front, a bidirectional transformer runs
// over the 1 + P positions and the class token's output is the encoding.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tensor/backend.h"
#include "tensor/tensor.h"
#include "voxcpm2_transformer.h"
#include "voxcpm2_weight_store.h"

struct VoxCPM2LocEncConfig {
    int32_t feat_dim = 64;
    int32_t patch_size = 4;
    VoxCPM2TransformerConfig transformer;
};

struct VoxCPM2LocEncWeights {
    tensor::Tensor* in_proj_weight = nullptr;  // [feat_dim, hidden_size]
    tensor::Tensor* in_proj_bias = nullptr;    // [hidden_size]
    tensor::Tensor* cls_token = nullptr;       // [hidden_size]
    VoxCPM2TransformerWeights transformer;
};

class LocEncModel {
public:
    LocEncModel() = default;
    ~LocEncModel() { free(); }
    LocEncModel(const LocEncModel&) = delete;
    LocEncModel& operator=(const LocEncModel&) = delete;

    bool init_from_gguf(const std::string& path, tensor::Backend* backend);
    // Adopts tensors and stack weights owned elsewhere (the frequency-factor context and buffer stay
    // the caller's); on failure the references are cleared again.
    bool init_manual(const VoxCPM2LocEncConfig& config, tensor::Tensor* in_proj_weight, tensor::Tensor* in_proj_bias,
                     tensor::Tensor* cls_token, const VoxCPM2TransformerWeights& transformer_weights);
    bool bind_from_store();
    bool validate_weights() const;

    // One patch [feat_dim or hidden_size, P] -> [hidden_size]. Null, with an error line, on a broken
    // precondition or an unloaded model.
    tensor::Tensor* forward_patch(tensor::Context* ctx, tensor::Tensor* input) const;
    // T patches [feat_dim or hidden_size, P, T] -> [hidden_size, T], all encoded in the caller's one graph.
    tensor::Tensor* forward_sequence(tensor::Context* ctx, tensor::Tensor* input) const;

    void free();

    VoxCPM2LocEncConfig config;
    VoxCPM2LocEncWeights weights;
    tensor::Backend* backend = nullptr;
    std::unique_ptr<VoxCPM2GGUFWeightStore> store;

private:
    bool accepts_width(int64_t width) const;
    bool build_rope_factors();
    void clear_weights();
};
