// The base language model, run through the language-model library on ready-made input
// embeddings at explicit positions.
#pragma once

#include <string>
#include <vector>

#include "lm/lm.h"

class MiniCPMLM {
public:
    MiniCPMLM() = default;
    ~MiniCPMLM() { free(); }
    MiniCPMLM(const MiniCPMLM&) = delete;
    MiniCPMLM& operator=(const MiniCPMLM&) = delete;

    // A negative n_gpu_layers keeps the library's default placement.
    bool init(const std::string& path, int n_gpu_layers);
    // Decodes n_tokens embeddings (n_tokens x n_embd floats) at start_pos onwards, each an output.
    bool prefill(const float* embd, int n_tokens, int start_pos);
    bool decode_step(const float* embd, int pos);

    std::vector<float> get_last_hidden() const;
    std::vector<float> get_all_hidden() const;
    std::vector<float> get_logits() const;
    void clear_kv_cache();
    int get_kv_cache_size() const;
    void ensure_batch_size(int n, bool with_embeddings);
    void free();

    lm::Model* model = nullptr;
    lm::Context* ctx = nullptr;
    const lm::Vocab* vocab = nullptr;
    int32_t n_embd = 0;
    int32_t n_layer = 0;
    int32_t n_head = 0;
    int32_t n_head_kv = 0;
    int32_t head_dim = 0;
    int32_t n_vocab = 0;
    lm::Batch batch{};
    int32_t batch_capacity = 0;
    lm::ContextParams cparams{};
    int32_t n_outputs = 0;

private:
    bool decode_embeddings(const float* embd, int n_tokens, int start_pos, const char* caller);

    bool batch_has_embeddings_ = false;
    // Hidden states of a prefill longer than one decode call, which the library cannot return at once.
    std::vector<float> split_hidden_;
};
