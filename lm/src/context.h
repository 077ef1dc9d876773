// Internal form of an inference context and its key/value memory.
#pragma once

#include <memory>
#include <vector>

#include "lm/lm.h"
#include "model.h"
#include "moe_slot_runtime.h"
#include "tensor/backend.h"

namespace lm {

// Keys and values [head_dim * n_head_kv, n_ctx] per layer, position by position, in anonymous
// memory whose pages are committed only when positions are written: a few new positions touch a
// page or two, where values stored transposed would touch a page for each of their rows.
struct Memory {
    tensor::Context* ctx = nullptr;
    tensor::Buffer* buffer = nullptr;
    std::vector<tensor::Tensor*> k;
    std::vector<tensor::Tensor*> v;
    Pos pos_max = -1;

    ~Memory();
};

struct Context {
    Model* model = nullptr;
    // Declared first so that it is destroyed after every other member.
    std::unique_ptr<moe_slot_runtime> moe_runtime;
    ContextParams params;
    Memory memory;
    tensor::Backend* backend = nullptr;
    tensor::Gallocr* galloc = nullptr;

    // Outputs of the last decode, in batch order.
    std::vector<float> hidden;               // n_outputs x n_embd
    std::vector<int32_t> output_of_token;    // batch index -> output row, or -1
    int32_t n_outputs = 0;
    std::vector<float> logits;               // n_outputs x n_vocab once requested
    bool logits_ready = false;
    std::vector<float> input_rows;           // n_outputs x n_embd inputs, returned as embeddings when dumped

    int32_t n_expert_used_override = 0;      // 0: the model's n_expert_used

    ~Context();
};

// One sub-batch: n tokens at consecutive positions from p0, either ids or embeddings.
struct UBatch {
    int32_t n = 0;
    Pos p0 = 0;
    const Token* tokens = nullptr;
    const float* embd = nullptr;
};

// Runs the model over one sub-batch, writing its keys and values into the memory and its final
// hidden states (n x n_embd) into `hidden`, and with ZV_DUMP_INP_EMBD on its input rows into
// `inputs` when given. Returns a decode code (0, -2 or -3).
int32_t run_ubatch(Context& ctx, const UBatch& ub, float* hidden, float* inputs);

// Computes logits (n_rows x n_vocab) for hidden rows. False when the compute fails.
bool compute_logits(Context& ctx, const float* hidden, int32_t n_rows, float* logits);

}  // namespace lm
