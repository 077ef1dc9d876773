// The transformer stack shared by the residual language model, the local encoder and the local
// diffusion transformer: weight binding, graph builders with and without a key/value cache, and
// small graph helpers.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "tensor/backend.h"
#include "tensor/tensor.h"

class VoxCPM2GGUFWeightStore;

using TensorMap = std::unordered_map<std::string, tensor::Tensor*>;

struct VoxCPM2TransformerConfig {
    int32_t hidden_size = 1024;
    int32_t intermediate_size = 4096;
    int32_t n_layer = 12;  // 0 or less: count the layers in the file
    int32_t n_heads = 16;
    int32_t n_kv_heads = 2;
    int32_t head_dim = 64;
    int32_t max_seq_len = 4096;
    float rms_norm_eps = 1e-5f;
    float rope_theta = 10000.0f;
    int32_t rope_train_ctx = 32768;
    bool no_rope = false;
    bool use_flash_attn = false;
};

struct VoxCPM2TransformerLayerWeights {
    tensor::Tensor* attn_norm = nullptr;
    tensor::Tensor* attn_q = nullptr;
    tensor::Tensor* attn_k = nullptr;
    tensor::Tensor* attn_v = nullptr;
    tensor::Tensor* attn_output = nullptr;
    tensor::Tensor* ffn_norm = nullptr;
    tensor::Tensor* ffn_gate = nullptr;
    tensor::Tensor* ffn_up = nullptr;
    tensor::Tensor* ffn_down = nullptr;
};

struct VoxCPM2TransformerWeights {
    tensor::Tensor* output_norm = nullptr;
    tensor::Tensor* rope_freq_factors = nullptr;
    tensor::Context* rope_ctx = nullptr;
    tensor::Buffer* rope_buffer = nullptr;
    std::vector<VoxCPM2TransformerLayerWeights> layers;

    VoxCPM2TransformerWeights() = default;
    ~VoxCPM2TransformerWeights();
    VoxCPM2TransformerWeights(const VoxCPM2TransformerWeights&) = delete;
    VoxCPM2TransformerWeights& operator=(const VoxCPM2TransformerWeights&) = delete;
    // Releases the frequency factors and forgets every tensor.
    void reset();
};

// Keys and values per layer, F32 [head_dim, n_kv_heads, max_length]: one position's heads together.
struct VoxCPM2KVCache {
    int32_t n_layer = 0;
    int32_t n_kv_heads = 0;
    int32_t max_length = 0;
    int32_t head_dim = 0;
    std::vector<tensor::Tensor*> k_cache;
    std::vector<tensor::Tensor*> v_cache;
    tensor::Context* ctx = nullptr;
    tensor::Buffer* buffer = nullptr;

    VoxCPM2KVCache() = default;
    ~VoxCPM2KVCache() { free(); }
    VoxCPM2KVCache(const VoxCPM2KVCache&) = delete;
    VoxCPM2KVCache& operator=(const VoxCPM2KVCache&) = delete;

    bool init(int32_t n_layer, int32_t n_kv_heads, int32_t max_length, int32_t head_dim, tensor::Backend* backend);
    void free();
    void clear();
    // Positions 0 .. seq_len-1 of one layer as [head_dim, seq_len, n_kv_heads].
    tensor::Tensor* get_k(tensor::Context* ctx, int layer, int seq_len) const;
    tensor::Tensor* get_v(tensor::Context* ctx, int layer, int seq_len) const;
    // Positions start .. start+n_tokens-1 as [head_dim, n_kv_heads, n_tokens], targets of copies.
    tensor::Tensor* get_k_write(tensor::Context* ctx, int layer, int start, int n_tokens) const;
    tensor::Tensor* get_v_write(tensor::Context* ctx, int layer, int start, int n_tokens) const;
};

int voxcpm2_infer_layer_count(const TensorMap& tensors, const std::string& prefix);
bool voxcpm2_bind_transformer_weights(const TensorMap& tensors, const std::string& prefix,
                                      VoxCPM2TransformerConfig& config, VoxCPM2TransformerWeights& weights);

tensor::Tensor* voxcpm2_linear(tensor::Context* ctx, tensor::Tensor* weight, tensor::Tensor* bias, tensor::Tensor* x);
tensor::Tensor* voxcpm2_add_bias(tensor::Context* ctx, tensor::Tensor* x, tensor::Tensor* bias);
// Positions first .. first+n-1.
tensor::Tensor* voxcpm2_build_positions(tensor::Context* ctx, int n, int first = 0);
// Positions of a guidance pair's two branches of branch_len rows, each from `first`.
tensor::Tensor* voxcpm2_build_cfg_pair_positions(tensor::Context* ctx, int branch_len, int first = 0);
// The pair's mask: each branch sees only its own keys. With `queries`, the rows of that many
// queries of each branch, the first branch's first.
tensor::Tensor* voxcpm2_build_cfg_pair_attention_mask(tensor::Context* ctx, int branch_len, int queries = -1);

std::vector<float> voxcpm2_load_rope_factors(const VoxCPM2GGUFWeightStore& store);
const std::vector<float>& voxcpm2_get_rope_factors();
tensor::Tensor* voxcpm2_build_freq_factors(const std::vector<float>& factors, tensor::Backend* backend,
                                           tensor::Context*& out_ctx, tensor::Buffer*& out_buffer);

// The rotary attention factor for a pass over `length` positions.
float voxcpm2_rope_attn_factor(int64_t length, int32_t train_ctx);

// The input rows whose outputs a pass keeps: `count` rows from `first` in each of `planes` runs
// `plane_stride` rows apart, with their positions and their rows of the mask (null when unmasked).
// Every layer but the last needs all rows for its keys and values; the last forms only these.
struct VoxCPM2KeptRows {
    int first = 0;
    int count = 0;
    int planes = 1;
    int plane_stride = 0;
    tensor::Tensor* positions = nullptr;  // [count * planes]
    tensor::Tensor* mask = nullptr;       // [n, >= count * planes]
};

// Graph builders. A broken precondition (null context or input, wrong width, missing mask,
// positions outside the cache) logs one line and returns null before adding any operation.
// With `kept`, the result is [hidden, count * planes]: the kept rows in order, plane by plane.
tensor::Tensor* voxcpm2_transformer_forward(tensor::Context* ctx, const VoxCPM2TransformerConfig& config,
                                            const VoxCPM2TransformerWeights& weights, tensor::Tensor* x,
                                            tensor::Tensor* positions, tensor::Tensor* mask,
                                            const VoxCPM2KeptRows* kept = nullptr);
// Positions start .. start+n_tokens-1 after the cached ones before start; the mask is [start + n_tokens,
// >= n_tokens], a row per new token over every position.
tensor::Tensor* voxcpm2_transformer_forward_prefill(tensor::Context* ctx, const VoxCPM2TransformerConfig& config,
                                                    const VoxCPM2TransformerWeights& weights, tensor::Tensor* x,
                                                    int start, int n_tokens, const VoxCPM2KVCache& cache,
                                                    tensor::Tensor* attention_mask,
                                                    std::vector<tensor::Tensor*>* writes);
tensor::Tensor* voxcpm2_transformer_forward_step(tensor::Context* ctx, const VoxCPM2TransformerConfig& config,
                                                 const VoxCPM2TransformerWeights& weights, tensor::Tensor* x,
                                                 int position, const VoxCPM2KVCache& cache,
                                                 std::vector<tensor::Tensor*>* writes);
