// The finite scalar quantiser: hidden states projected to a small latent width, squashed by tanh,
// rounded to a fixed set of levels and projected back. Reads its own "fsq." tensors from the
// acoustic model file.
#pragma once

#include <cstdint>
#include <string>

#include "gguf_tensor_reader.h"
#include "tensor/backend.h"
#include "tensor/gguf.h"
#include "tensor/tensor.h"

struct VoxCPM2FSQConfig {
    int32_t hidden_size = 2048;
    int32_t latent_dim = 512;
    float scale = 9.0f;
};

struct VoxCPM2FSQWeights {
    tensor::Tensor* in_proj_weight = nullptr;   // [hidden_size, latent_dim]
    tensor::Tensor* in_proj_bias = nullptr;     // [latent_dim]
    tensor::Tensor* out_proj_weight = nullptr;  // [latent_dim, hidden_size]
    tensor::Tensor* out_proj_bias = nullptr;    // [hidden_size]
};

class FSQModule {
public:
    FSQModule() = default;
    ~FSQModule() { free(); }
    FSQModule(const FSQModule&) = delete;
    FSQModule& operator=(const FSQModule&) = delete;

    bool init_from_gguf(const std::string& path, tensor::Backend* backend);
    // Adopts tensors owned elsewhere; on failure the weight references are cleared.
    bool init_manual(const VoxCPM2FSQConfig& cfg, tensor::Tensor* in_proj_weight, tensor::Tensor* in_proj_bias,
                     tensor::Tensor* out_proj_weight, tensor::Tensor* out_proj_bias);
    // Re-reads the latent width and scale keys of the open file; false when no file is open.
    bool load_metadata();
    bool validate_weights() const;

    // x [hidden_size, n] -> [hidden_size, n]. Null, with an error line, when ctx, x or a projection
    // weight is missing or x's width differs from the in-projection's.
    tensor::Tensor* forward(tensor::Context* ctx, tensor::Tensor* x) const;

    // Releases the file and the tensors; the configuration keeps its values.
    void free();

    VoxCPM2FSQConfig config;
    VoxCPM2FSQWeights weights;
    tensor::Backend* backend = nullptr;
    tensor::Context* meta_ctx = nullptr;
    tensor::Context* weight_ctx = nullptr;
    tensor::GgufContext* gguf = nullptr;
    GgufWeightMemory memory;

private:
    bool open_file(const std::string& path);
    void read_metadata_keys();
    bool fail();
};

// Levels on each side of zero are capped so that a quantiser graph always fits a modest node budget.
constexpr int32_t kVoxCPM2FSQMaxLevels = 1024;

// The levels on each side of zero for a scale: floor(scale + 0.5), or -1 for a scale that is not
// positive and finite or that asks for more than kVoxCPM2FSQMaxLevels levels.
int32_t voxcpm2_fsq_levels(float scale);

// Rounds every value of scale·x to the nearest of the levels -K..K (halves away from zero) and
// divides by scale again, from elementwise operations only. Null, with an error line, for a missing
// ctx or x or a scale that voxcpm2_fsq_levels refuses.
tensor::Tensor* voxcpm2_fsq_quantize(tensor::Context* ctx, tensor::Tensor* x, float scale);
