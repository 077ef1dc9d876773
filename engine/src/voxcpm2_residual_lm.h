// The residual language model: a transformer stack from the acoustic file ("residual_lm.") that
// runs beside the base model over the same positions, with a key/value cache of its own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tensor/backend.h"
#include "voxcpm2_graph_utils.h"
#include "voxcpm2_transformer.h"
#include "voxcpm2_weight_store.h"

// Inputs and outputs are F32 lists, token after token, hidden_size values per token.
class VoxCPM2ResidualLM {
public:
    VoxCPM2ResidualLM() = default;
    ~VoxCPM2ResidualLM() { free(); }
    VoxCPM2ResidualLM(const VoxCPM2ResidualLM&) = delete;
    VoxCPM2ResidualLM& operator=(const VoxCPM2ResidualLM&) = delete;

    bool init_from_gguf(const std::string& path, tensor::Backend* backend);

    // A causal pass over positions 0 .. n_tokens-1 without the cache; every token's output.
    std::vector<float> forward(const std::vector<float>& input, int n_tokens);
    std::vector<float> forward_last(const std::vector<float>& input, int n_tokens);
    // Fills positions start .. start+n_tokens-1 after the cached ones before start (start 0 clears the
    // cache first) and returns the last token's output.
    std::vector<float> prefill_kv(const std::vector<float>& input, int n_tokens, int start = 0);
    // One token at position, attending to the cache before it, and written into the cache there.
    std::vector<float> forward_step(const std::vector<float>& input, int position);

    void clear_kv();
    void free();

    VoxCPM2TransformerConfig config;
    VoxCPM2TransformerWeights weights;
    VoxCPM2KVCache kv_cache;
    tensor::Backend* backend = nullptr;
    std::unique_ptr<VoxCPM2GGUFWeightStore> store;

private:
    enum class Pass { full, prefill, step };
    // Builds, runs and releases one pass's graph; empty on failure. Full passes report their
    // failures, the cached ones stay silent.
    std::vector<float> run(Pass pass, const std::vector<float>& input, int n_tokens, int position);
    // The pass's output; the cached passes append their cache writes.
    tensor::Tensor* build(Pass pass, tensor::Context* ctx, tensor::Tensor* x, tensor::Tensor* mask, int n_tokens,
                          int position, std::vector<tensor::Tensor*>& writes) const;

    StepAllocator step_memory_;
};
