// The acoustic model of the fixture pairs: residual language model, local encoder, local diffusion
// transformer, quantiser, projections, stop predictor and audio VAE in one file; a tiny valid model,
// the faulty variants the components must refuse or tolerate, and the real-sized model for benchmarks.
//
// Every variant is the valid tiny model with a single change, and equal options give equal bytes.
// A tensor's values depend only on the seed and its own name, so a variant that keeps a tensor keeps
// its bytes (a renamed tensor keeps the values of its original name).
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "tensor/types.h"

namespace test_models {

// One transformer stack: layers, width of the residual stream and of the feed-forward layer. Heads
// are the engine's fixed 16 query and 2 key/value heads, so the width must be a multiple of 16.
struct StackSize {
    uint32_t n_layer = 2;
    uint32_t hidden = 64;
    uint32_t intermediate = 128;
};

// A metadata value; the alternative chosen is the stored GGUF type (UINT32, INT32, FLOAT32, FLOAT64,
// BOOL, STRING, or an ARRAY of INT32, UINT32, FLOAT32 or STRING).
using KeyValue = std::variant<uint32_t, int32_t, float, double, bool, std::string, std::vector<int32_t>,
                              std::vector<uint32_t>, std::vector<float>, std::vector<std::string>>;

struct ReplacedKey {
    std::string name;
    KeyValue value;  // of the key's own type, or of another one to store it with another type
};

struct ReshapedTensor {
    std::string name;
    std::vector<int64_t> ne;
};

struct RenamedTensor {
    std::string from;
    std::string to;
};

struct AcousticModelOptions {
    uint64_t seed = 2;

    uint32_t lm_hidden = 64;  // the base model's width: quantiser, projections and stop predictor
    StackSize residual_lm;    // its width must be lm_hidden for the projections to fit
    StackSize locenc;
    StackSize locdit;         // the local encoder and the diffusion transformer share one width
    uint32_t feat_dim = 8;    // also the VAE's latent width
    uint32_t patch_size = 4;
    uint32_t fsq_latent_dim = 16;
    float fsq_scale = 9.0f;
    float cfg_rate = 2.0f;
    float model_version = 2.0f;
    bool residual_no_rope = false;

    uint32_t vae_encoder_dim = 4;    // doubles with every encoder block
    uint32_t vae_decoder_dim = 128;  // halves with every decoder block
    uint32_t sample_rate = 16000;
    uint32_t out_sample_rate = 48000;
    std::vector<int32_t> encoder_rates = {2, 5, 8, 8};
    std::vector<int32_t> decoder_rates = {8, 6, 5, 2, 2, 2};
    std::vector<int32_t> sr_bin_boundaries = {20000, 30000, 40000};
    std::string cond_type = "scale_bias";
    bool rate_arrays_uint32 = false;  // the three integer arrays as UINT32 instead of INT32

    tensor::Type matrix_type = tensor::Type::F16;  // every matrix, convolution kernel and embedding table
    tensor::Type norm_type = tensor::Type::F32;    // the stacks' norm weights
    tensor::Type vector_type = tensor::Type::F32;  // biases, snake alphas and the class token

    bool res_fusion = true;                 // projections.res_fusion_proj.{weight,bias}
    bool output_norm_name = false;          // each stack's final norm as "output_norm.weight", not "norm.weight"
    bool sample_rate_condition = true;      // the decoder's sr_cond_model tree
    bool sr_cond_embed = false;             // adds cond_embed.weight to each block's sample-rate condition
    bool alpha_weight_suffix = false;       // every snake alpha stored as "<name>.alpha.weight"
    bool empty_rope_long_factor = false;    // voxcpm.rope.long_factor as an empty FLOAT32 array

    // Single changes, checked against the valid model: naming something it lacks makes the write fail.
    std::vector<std::string> omitted_keys;          // exact key names, or prefixes ending in '.'
    std::vector<ReplacedKey> replaced_keys;         // keeps the key's place among the keys
    std::vector<std::string> missing_tensors;       // exact tensor names, or prefixes ending in '.'
    std::string wrong_shape_tensor;                 // grows this tensor's outermost extent by one
    std::vector<ReshapedTensor> reshaped_tensors;   // new extents, values drawn for the new size
    std::vector<RenamedTensor> renamed_tensors;     // same values under another name
    bool truncated_data = false;  // cuts the file short halfway through the last tensor's data
    uint32_t alignment = 0;       // "general.alignment" of the data section; 0 writes no key (32)
};

// The real sizes: base width 2048; a 12-layer residual stack at 2048 (feed-forward 6144); 12-layer
// local stacks at 1024 (feed-forward 4096); feat_dim 64; quantiser latent 512; VAE widths 128 and 2048.
AcousticModelOptions full_size_acoustic_model();

// About the size of the file write_acoustic_model writes: its tensors' data; 0 for options it refuses.
uint64_t acoustic_model_bytes(const AcousticModelOptions& options);

// Writes the model to path; on failure removes it and, when error is given, says why there.
bool write_acoustic_model(const AcousticModelOptions& options, const std::string& path, std::string* error = nullptr);

}  // namespace test_models
