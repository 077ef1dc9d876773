// The audio codec of the speech model: an encoder from 16 kHz samples to latent frames and a decoder
// from latent frames to 48 kHz samples, conditioned on the output rate, with a streaming decode state
// that lets the decoder run chunk by chunk with the context a one-shot decode would have seen.
//
// Signals are tensors [T, C, B]: frames innermost, then channels, then a batch of 1. Every convolution
// is causal: all padding goes on the left.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tensor/backend.h"
#include "tensor/tensor.h"
#include "voxcpm2_weight_store.h"

struct VoxCPM2AudioVAEConfig {
    int32_t encoder_dim = 128;
    int32_t latent_dim = 64;
    int32_t decoder_dim = 2048;
    int32_t sample_rate = 16000;
    int32_t out_sample_rate = 48000;  // 0 or less: sample_rate
    std::vector<int32_t> encoder_rates = {2, 5, 8, 8};
    std::vector<int32_t> decoder_rates = {8, 6, 5, 2, 2, 2};
    std::vector<int32_t> sr_bin_boundaries = {20000, 30000, 40000};
    std::string cond_type = "scale_bias";

    // Input samples per latent frame.
    int32_t hop_length() const;
    // Output samples per latent frame.
    int32_t decode_hop_length() const;
    // Index of the first boundary at or above rate; the boundary count when all are below.
    int32_t sample_rate_bucket(int32_t rate) const;
};

struct VoxCPM2AudioVAEResidualUnitWeights {
    tensor::Tensor* alpha1 = nullptr;
    tensor::Tensor* dw_weight = nullptr;  // [7, 1, C], dilated depthwise
    tensor::Tensor* dw_bias = nullptr;
    tensor::Tensor* alpha2 = nullptr;
    tensor::Tensor* pw_weight = nullptr;  // [1, C, C], pointwise
    tensor::Tensor* pw_bias = nullptr;
};

struct VoxCPM2AudioVAEEncoderBlockWeights {
    std::array<VoxCPM2AudioVAEResidualUnitWeights, 3> res;
    tensor::Tensor* alpha = nullptr;
    tensor::Tensor* conv_weight = nullptr;  // [2 * stride, C, 2 * C], downsampling
    tensor::Tensor* conv_bias = nullptr;
};

// All optional; the embeddings have one row per sample-rate bucket.
struct VoxCPM2AudioVAESampleRateConditionWeights {
    tensor::Tensor* scale_embed = nullptr;
    tensor::Tensor* bias_embed = nullptr;
    tensor::Tensor* cond_embed = nullptr;
    tensor::Tensor* out_snake_alpha = nullptr;
    tensor::Tensor* out_conv_weight = nullptr;
    tensor::Tensor* out_conv_bias = nullptr;

    bool has_embeddings() const { return scale_embed || bias_embed || cond_embed; }
};

struct VoxCPM2AudioVAEDecoderBlockWeights {
    VoxCPM2AudioVAESampleRateConditionWeights sr_cond;
    tensor::Tensor* alpha = nullptr;
    tensor::Tensor* up_weight = nullptr;  // [2 * stride, C / 2, C], transposed
    tensor::Tensor* up_bias = nullptr;
    std::array<VoxCPM2AudioVAEResidualUnitWeights, 3> res;
};

struct VoxCPM2AudioVAEWeights {
    tensor::Tensor* enc_in_weight = nullptr;
    tensor::Tensor* enc_in_bias = nullptr;
    std::vector<VoxCPM2AudioVAEEncoderBlockWeights> encoder_blocks;
    tensor::Tensor* fc_mu_weight = nullptr;
    tensor::Tensor* fc_mu_bias = nullptr;
    tensor::Tensor* dec_in_dw_weight = nullptr;
    tensor::Tensor* dec_in_dw_bias = nullptr;
    tensor::Tensor* dec_in_pw_weight = nullptr;
    tensor::Tensor* dec_in_pw_bias = nullptr;
    std::vector<VoxCPM2AudioVAEDecoderBlockWeights> decoder_blocks;
    tensor::Tensor* final_alpha = nullptr;
    tensor::Tensor* final_weight = nullptr;
    tensor::Tensor* final_bias = nullptr;
};

// Between chunks each slot holds the last frames that its padding saw, so the next chunk's causal
// convolutions continue exactly where the previous chunk stopped.
struct VoxCPM2AudioVAEStreamState {
    tensor::Context* ctx = nullptr;
    tensor::Buffer* buffer = nullptr;
    std::vector<tensor::Tensor*> slots;    // [pad, C, B], in the order the decoder builds its paddings
    std::vector<tensor::Tensor*> updates;  // copies of each slot's new content, recorded per chunk
    size_t next_slot = 0;
    bool begun = false;
    bool active = false;
};

// Every snake activation of the network uses this epsilon.
constexpr float kAudioVAESnakeEps = 0.000000001f;

// Snake activation x + sin²(αx) / (α + eps), α per channel ([1, C, 1] or [C]).
tensor::Tensor* voxcpm2_snake(tensor::Context* ctx, tensor::Tensor* x, tensor::Tensor* alpha, float eps);
// The activation voxcpm2_snake(x * scale + shift, alpha) of per-channel tensors in any stored layout, as a
// layer applies it to its own output; scale and shift may be null (1 and 0).
tensor::ThenSnake voxcpm2_snake_with(tensor::Context* ctx, tensor::Tensor* scale, tensor::Tensor* shift,
                                     tensor::Tensor* alpha);
// x activated by `then` in nodes of its own.
tensor::Tensor* voxcpm2_then_snake(tensor::Context* ctx, tensor::Tensor* x, const tensor::ThenSnake& then, float eps);

class AudioVAEModel {
public:
    AudioVAEModel() = default;
    ~AudioVAEModel() { free(); }
    AudioVAEModel(const AudioVAEModel&) = delete;
    AudioVAEModel& operator=(const AudioVAEModel&) = delete;

    bool init_from_gguf(const std::string& acoustic_path, tensor::Backend* backend);
    // Adopts weights owned elsewhere; no backend, so no streaming decode afterwards.
    bool init_manual(const VoxCPM2AudioVAEConfig& config, const VoxCPM2AudioVAEWeights& weights);
    void free();
    bool validate_weights() const;

    // Finds a tensor also when the file adds or drops a ".weight" ending.
    tensor::Tensor* get_optional(const std::string& name) const;
    tensor::Tensor* get_required(const std::string& name) const;

    // Graph pieces in the caller's context. Builders return null, after one error line, when an input
    // or a weight does not fit the network. The depthwise and transposed convolutions may return a view
    // whose channel rows are strided, which the snake and the residual add read in place.
    tensor::Tensor* causal_left_context(tensor::Context* ctx, tensor::Tensor* x, int pad) const;
    // With then_alpha, the result is activated by snake(., then_alpha), inside the convolution when it can.
    tensor::Tensor* causal_conv1d(tensor::Context* ctx, tensor::Tensor* x, tensor::Tensor* weight, tensor::Tensor* bias,
                                  int expected_kernel, int stride, int dilation, int padding,
                                  tensor::Tensor* then_alpha = nullptr) const;
    tensor::Tensor* causal_conv1d_dw(tensor::Context* ctx, tensor::Tensor* x, tensor::Tensor* weight,
                                     tensor::Tensor* bias, int stride, int dilation, int padding) const;
    tensor::Tensor* causal_transpose_conv1d(tensor::Context* ctx, tensor::Tensor* x, tensor::Tensor* weight,
                                            tensor::Tensor* bias, int stride, int padding, int output_padding) const;
    // With then.alpha, the unit's output is activated by it, inside the unit when it can; with
    // next.weight, it then goes through that one-by-one convolution (weight, bias and the alpha of the
    // snake after it as the file stores them), inside the unit too when it can.
    tensor::Tensor* residual_unit_forward(tensor::Context* ctx, tensor::Tensor* x,
                                          const VoxCPM2AudioVAEResidualUnitWeights& w, int dilation,
                                          const tensor::ThenSnake& then = {},
                                          const tensor::ThenPointwise& next = {}) const;
    tensor::Tensor* encoder_block_forward(tensor::Context* ctx, tensor::Tensor* x,
                                          const VoxCPM2AudioVAEEncoderBlockWeights& w, int stride) const;
    // A decoder block starts with an activation that the layer before applies to its own output: the
    // sample-rate condition's map and snake, or the block's snake when it has no condition. False, after
    // one error line, when the condition lacks what its type needs.
    bool block_entry(tensor::Context* ctx, const VoxCPM2AudioVAEDecoderBlockWeights& w, tensor::Tensor* sr_bucket,
                     tensor::ThenSnake& entry) const;
    // The block after its entry: the activation and the sample-rate condition's one-by-one convolution.
    // Its output goes through `then` and `next`, the next block's entry.
    tensor::Tensor* decoder_block_forward(tensor::Context* ctx, tensor::Tensor* x,
                                          const VoxCPM2AudioVAEDecoderBlockWeights& w, int stride,
                                          const tensor::ThenSnake& then, const tensor::ThenPointwise& next) const;

    // [T], [T, 1] or [T, 1, B] samples -> latents [T / hop_length(), latent_dim, B].
    tensor::Tensor* encode(tensor::Context* ctx, tensor::Tensor* waveform) const;
    // Input samples before a latent frame's own that reach it through the causal convolutions.
    int64_t encoder_history() const;
    // [T, latent_dim] or [T, latent_dim, 1] latents -> samples [T * decode_hop_length(), 1, 1] in (-1, 1).
    // sample_rate 0 or less: the configured output rate. Call prepare_decode_inputs() after allocating.
    tensor::Tensor* decode(tensor::Context* ctx, tensor::Tensor* latents, int sample_rate);
    void prepare_decode_inputs() const;

    // Streaming decode: stream_begin once; per chunk decode_chunk, add the result to a new graph,
    // stream_expand_updates, stream_alloc, allocate, upload, prepare_decode_inputs, compute; stream_end.
    bool stream_begin();
    tensor::Tensor* decode_chunk(tensor::Context* ctx, tensor::Tensor* latents, int sample_rate);
    void stream_expand_updates(tensor::Graph* graph) const;
    bool stream_alloc();
    void stream_end();

    VoxCPM2AudioVAEConfig config;
    VoxCPM2AudioVAEWeights weights;
    tensor::Backend* backend = nullptr;
    std::unique_ptr<VoxCPM2GGUFWeightStore> store;
    tensor::Tensor* sr_bucket = nullptr;
    int32_t sr_bucket_value = 0;
    mutable VoxCPM2AudioVAEStreamState stream;

private:
    // The encoder blocks that both the weights and the rates describe.
    size_t encoder_blocks() const { return std::min(weights.encoder_blocks.size(), config.encoder_rates.size()); }
    bool bind_from_store();
    bool load_encoder_weights();
    bool load_decoder_weights();
    bool load_residual_unit(const std::string& unit, VoxCPM2AudioVAEResidualUnitWeights& w) const;
    bool validate_sample_rate_conditions() const;
    tensor::Tensor* stream_slot(tensor::Context* ctx, tensor::Tensor* x, int pad) const;
};
