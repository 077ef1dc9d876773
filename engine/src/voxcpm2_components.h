// Two small acoustic components: the linear maps between the widths of the language models and the
// local audio models, and the stop predictor that decides when speech ends.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tensor/backend.h"
#include "tensor/tensor.h"
#include "voxcpm2_weight_store.h"

// A weight matrix [in, out] and its bias [out], borrowed from a weight store.
struct VoxCPM2LinearWeights {
    tensor::Tensor* weight = nullptr;
    tensor::Tensor* bias = nullptr;
};

struct VoxCPM2ProjectionsConfig {
    int32_t lm_hidden_size = 2048;
    int32_t dit_hidden_size = 1024;
};

struct VoxCPM2ProjectionsWeights {
    VoxCPM2LinearWeights enc_to_lm_proj;   // [dit_hidden_size, lm_hidden_size]
    VoxCPM2LinearWeights lm_to_dit_proj;   // [lm_hidden_size, dit_hidden_size]
    VoxCPM2LinearWeights res_to_dit_proj;  // [lm_hidden_size, dit_hidden_size]
    VoxCPM2LinearWeights res_fusion_proj;  // [2 * lm_hidden_size, lm_hidden_size], or empty
};

// Graph functions take 32-bit float [width, n] inputs and return null, with an error line, on a
// broken precondition.
class VoxCPM2Projections {
public:
    VoxCPM2Projections() = default;
    ~VoxCPM2Projections() { free(); }
    VoxCPM2Projections(const VoxCPM2Projections&) = delete;
    VoxCPM2Projections& operator=(const VoxCPM2Projections&) = delete;

    bool init_from_gguf(const std::string& path, tensor::Backend* backend);
    // Adopts linears owned elsewhere; on failure the references are cleared again.
    bool init_manual(const VoxCPM2ProjectionsConfig& config, const VoxCPM2ProjectionsWeights& weights);
    bool bind_from_store();
    bool validate_weights() const;

    tensor::Tensor* enc_to_lm(tensor::Context* ctx, tensor::Tensor* locenc_hidden) const;
    tensor::Tensor* lm_to_dit(tensor::Context* ctx, tensor::Tensor* lm_hidden) const;
    tensor::Tensor* res_to_dit(tensor::Context* ctx, tensor::Tensor* residual_hidden) const;
    // [lm_hidden_size, n]: the learned fusion of both inputs when the file has one, else their sum.
    tensor::Tensor* build_residual_fusion(tensor::Context* ctx, tensor::Tensor* blended,
                                          tensor::Tensor* feat_embed) const;
    tensor::Tensor* res_fusion(tensor::Context* ctx, tensor::Tensor* blended, tensor::Tensor* feat_embed) const {
        return build_residual_fusion(ctx, blended, feat_embed);
    }
    // With the fusion layer both projected states stacked, [2 * dit_hidden_size, n]; else their sum.
    tensor::Tensor* build_dit_condition(tensor::Context* ctx, tensor::Tensor* lm_hidden,
                                        tensor::Tensor* residual_hidden) const;

    void free();

    VoxCPM2ProjectionsConfig config;
    VoxCPM2ProjectionsWeights weights;
    tensor::Backend* backend = nullptr;
    std::unique_ptr<VoxCPM2GGUFWeightStore> store;
};

struct VoxCPM2StopTokenPredictorConfig {
    int32_t hidden_size = 2048;
    int32_t n_classes = 2;
};

struct VoxCPM2StopTokenPredictorWeights {
    VoxCPM2LinearWeights linear1;              // [hidden_size, hidden_size] and [hidden_size]
    tensor::Tensor* linear2_weight = nullptr;  // [hidden_size, n_classes], no bias
};

class StopTokenPredictor {
public:
    StopTokenPredictor() = default;
    ~StopTokenPredictor() { free(); }
    StopTokenPredictor(const StopTokenPredictor&) = delete;
    StopTokenPredictor& operator=(const StopTokenPredictor&) = delete;

    bool init_from_gguf(const std::string& path, tensor::Backend* backend);
    // Adopts tensors owned elsewhere; on failure the references are cleared again.
    bool init_manual(const VoxCPM2StopTokenPredictorConfig& config, const VoxCPM2StopTokenPredictorWeights& weights);
    bool bind_from_store();
    bool validate_weights() const;

    // [hidden_size, n] -> logits [n_classes, n]; null, with an error line, on a broken precondition.
    tensor::Tensor* forward(tensor::Context* ctx, tensor::Tensor* input) const;

    void free();

    VoxCPM2StopTokenPredictorConfig config;
    VoxCPM2StopTokenPredictorWeights weights;
    tensor::Backend* backend = nullptr;
    std::unique_ptr<VoxCPM2GGUFWeightStore> store;
};
