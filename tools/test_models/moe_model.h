// The mixture-of-experts model ("qwen35moe") of expert streaming: the model file, the same file
// stripped of its routed experts, and the experts manifest with one expert file per layer. Every
// variant is the valid tiny set with a single change, and equal options give equal bytes.
#pragma once

#include <cstdint>
#include <string>

#include "tensor/types.h"
#include "vocab_fixture.h"

namespace test_models {

// A change to the manifest or the expert files that the loader must refuse, or a valid layout.
enum class ManifestVariant {
    Valid,
    SplitFamilies,  // valid: every family in an expert file of its own
    Gaps,           // valid: 512 unused bytes after every slice of an expert block
    Overlap,        // layer 0's down slices overlap the next expert's block (a stride too small)
    ShortFile,      // the last layer's expert file one byte short
    Duplicate,      // layer 0's first entry listed twice
    BadKind,
    BadLayout,
    BadType,        // a quant type no tensor type has
};

struct MoeModelOptions {
    uint64_t seed = 5;

    uint32_t n_embd = 64;
    uint32_t n_layer = 2;
    uint32_t n_head = 4;
    uint32_t n_head_kv = 2;
    uint32_t n_expert = 8;
    uint32_t n_expert_used = 2;
    uint32_t n_ff_exp = 32;
    uint32_t n_ctx_train = 4096;
    float rms_eps = 1e-6f;
    float rope_base = 1000000.0f;
    VocabFixtureOptions vocab;

    tensor::Type matrix_type = tensor::Type::Q8_0;  // every matrix but the routed experts
    tensor::Type expert_type = tensor::Type::Q8_0;  // routed gate, up and gate_up
    tensor::Type down_type = tensor::Type::Q8_0;    // routed down projections...
    uint32_t down_type_from_layer = 0;              // ...from this layer on; earlier layers use expert_type
    bool merged_gate_up = false;                    // ffn_gate_up_exps in place of gate and up, same values
    bool untied_output = false;

    ManifestVariant manifest = ManifestVariant::Valid;
    uint32_t manifest_expert_used = 0;  // the manifest's expert_used_count; 0: the model's
    std::string missing_tensor;         // leaves this tensor out of moe.gguf
    std::string wrong_shape_tensor;     // grows this tensor's outermost extent by one in moe.gguf
};

// The benchmark model: 64 experts, 8 per token, about 1 GiB of experts.
MoeModelOptions full_size_moe_model();

// About the bytes write_moe_fixture writes: the tensors' data of its two model files and its experts.
uint64_t moe_fixture_bytes(const MoeModelOptions& options);

// Writes DIR/moe.gguf, DIR/moe-stripped.gguf and DIR/moe-experts/ (manifest.json and one expert file
// per layer). On failure says why in error, when given.
bool write_moe_fixture(const MoeModelOptions& options, const std::string& dir, std::string* error = nullptr);

}  // namespace test_models
