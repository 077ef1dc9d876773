// What the expert-streaming tests share: the library log captured, models loaded with expert
// parameters, and token decodes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lm/lm.h"
#include "lm_test_support.h"
#include "test_models/fixture_files.h"

namespace moe_test {

using lm::test::LogCapture;

struct ModelPtr {
    lm::Model* model = nullptr;
    ModelPtr(const std::string& path, const char* experts = nullptr, int32_t bank = 0, int32_t n_gpu_layers = -1) {
        lm::ModelParams p = lm::model_default_params();
        p.moe_experts_path = experts;
        p.moe_slot_bank = bank;
        p.n_gpu_layers = n_gpu_layers;
        model = lm::model_load_from_file(path.c_str(), p);
    }
    ~ModelPtr() { lm::model_free(model); }
    ModelPtr(const ModelPtr&) = delete;
    ModelPtr& operator=(const ModelPtr&) = delete;
};

inline lm::Context* new_context(lm::Model* model, uint32_t n_ubatch, int threads, bool embeddings = false) {
    lm::ContextParams p = lm::context_default_params();
    p.n_ctx = 256;
    p.n_batch = 64;
    p.n_ubatch = n_ubatch;
    p.embeddings = embeddings;
    p.n_threads = p.n_threads_batch = threads;
    return lm::init_from_model(model, p);
}

using lm::test::some_tokens;

// Decodes tokens from position p0 with every token an output.
inline int32_t decode_tokens(lm::Context* ctx, const std::vector<lm::Token>& tokens, lm::Pos p0) {
    return lm::test::decode_tokens(ctx, tokens, p0, true);
}

}  // namespace moe_test
