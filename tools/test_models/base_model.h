// The base language model ("minicpm") of the fixture pairs: a tiny valid model, the faulty variants
// the loader and the engine must refuse or tolerate, and the real-sized model for benchmarks.
//
// Every variant is the valid tiny model with a single change, and equal options give equal bytes.
#pragma once

#include <cstdint>
#include <string>

#include "tensor/types.h"
#include "vocab_fixture.h"

namespace test_models {

// Where and how the embedding scale is stored.
enum class EmbeddingScaleKey {
    Float32,         // "<architecture>.embedding_scale", FLOAT32
    Int32,           // the same key stored as INT32
    Llama,           // "llama.embedding_scale" (FLOAT32) in its place, which the language model ignores
    Int32Minicpm4,   // an INT32 "minicpm4.embedding_scale" besides the FLOAT32 "minicpm.embedding_scale"
    Absent,
};

struct BaseModelOptions {
    uint64_t seed = 1;

    uint32_t n_embd = 64;
    uint32_t n_layer = 2;
    uint32_t n_head = 4;
    uint32_t n_head_kv = 2;
    uint32_t head_dim = 16;
    uint32_t n_ff = 128;
    uint32_t n_ctx_train = 32768;
    float rms_eps = 1e-5f;
    float rope_base = 10000.0f;
    float embedding_scale = 12.0f;
    float residual_scale = float(1.4 / 1.4142135623730951);  // 1.4 / sqrt(n_layer)
    float logit_scale = 0.25f;           // n_embd / 256

    // The architecture name, which is also the prefix of every model key.
    std::string architecture = "minicpm";
    EmbeddingScaleKey embedding_scale_key = EmbeddingScaleKey::Float32;
    VocabFixtureOptions vocab;  // selects the tokenizer model and the full-size vocabulary

    tensor::Type token_embd_type = tensor::Type::Q8_0;
    tensor::Type matrix_type = tensor::Type::Q8_0;  // every other matrix, output.weight included
    bool untied_output = false;                     // writes output.weight
    bool flat_token_embd = false;                   // token_embd.weight as one 1-D run of n_embd * n_vocab

    // "longrope" scaling with rope_factors_long/short.weight; original_context_length 0 means n_ctx_train.
    bool longrope = false;
    uint32_t original_context_length = 0;
    bool scaling_type_key = true;  // false: no "rope.scaling.type" key, whatever the factors

    std::string missing_tensor;      // leaves this tensor out
    std::string wrong_shape_tensor;  // grows this tensor's outermost extent by one
    bool truncated_data = false;     // cuts the file short halfway through the last tensor's data
    uint32_t alignment = 0;          // "general.alignment" of the data section; 0 writes no key (32)
};

// The real sizes: width 2048, 28 layers, 16 heads, 2 key/value heads, n_ff 6144, the 73,448-token
// vocabulary, every matrix Q8_0.
BaseModelOptions full_size_base_model();

// About the size of the file write_base_model writes: its tensors' data.
uint64_t base_model_bytes(const BaseModelOptions& options);

// Writes the model to path; on failure removes it and, when error is given, says why there.
bool write_base_model(const BaseModelOptions& options, const std::string& path, std::string* error = nullptr);

}  // namespace test_models
