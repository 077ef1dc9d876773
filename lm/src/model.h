// Internal form of a loaded MiniCPM model.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lm/lm.h"
#include "tensor/backend.h"
#include "tensor/mapped_file.h"
#include "tensor/tensor.h"
#include "vocab.h"

namespace lm {

struct Hparams {
    std::string arch;
    uint32_t n_ctx_train = 0;
    uint32_t n_embd = 0;
    uint32_t n_layer = 0;
    uint32_t n_ff = 0;
    uint32_t n_head = 0;
    uint32_t n_head_kv = 0;
    uint32_t head_dim = 0;
    uint32_t n_rot = 0;
    float eps = 0.0f;
    float rope_freq_base = 10000.0f;
    float rope_freq_scale = 1.0f;
    float rope_attn_factor = 1.0f;
    std::string rope_scaling_type = "none";
    uint32_t n_ctx_orig = 0;
    float embedding_scale = 12.0f;
    float residual_scale = 0.0f;
    float logit_scale = 0.0f;
};

struct LayerWeights {
    tensor::Tensor* attn_norm = nullptr;
    tensor::Tensor* wq = nullptr;
    tensor::Tensor* bq = nullptr;
    tensor::Tensor* wk = nullptr;
    tensor::Tensor* bk = nullptr;
    tensor::Tensor* wv = nullptr;
    tensor::Tensor* bv = nullptr;
    tensor::Tensor* wo = nullptr;
    tensor::Tensor* bo = nullptr;
    tensor::Tensor* ffn_norm = nullptr;
    tensor::Tensor* ffn_gate = nullptr;
    tensor::Tensor* b_gate = nullptr;
    tensor::Tensor* ffn_down = nullptr;
    tensor::Tensor* b_down = nullptr;
    tensor::Tensor* ffn_up = nullptr;
    tensor::Tensor* b_up = nullptr;
};

struct Model {
    Hparams hp;
    Vocab vocab;
    bool vocab_only = false;
    int64_t n_vocab = 0;  // token_embd rows

    tensor::Context* meta = nullptr;  // descriptors of every tensor of the file
    tensor::Buffer* buffer = nullptr;  // weights read into memory when not mapped
    std::shared_ptr<const tensor::MappedFile> mapping;  // the file, when its weights are used in place

    tensor::Tensor* tok_embd = nullptr;
    tensor::Tensor* output_norm = nullptr;
    tensor::Tensor* output = nullptr;  // null: tied to tok_embd
    tensor::Tensor* rope_long = nullptr;
    tensor::Tensor* rope_short = nullptr;
    tensor::Tensor* rope_freqs = nullptr;
    std::vector<LayerWeights> layers;

    ~Model();
};

}  // namespace lm
