// Internal form of a loaded model: MiniCPM, or the mixture-of-experts architecture.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lm/lm.h"
#include "lm/moe_experts.h"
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
    int rope_type = tensor::ROPE_TYPE_NORM;
    uint32_t n_expert = 0;       // routed experts per layer; 0 for a dense model
    uint32_t n_expert_used = 0;  // experts chosen per token
    uint32_t n_ff_exp = 0;       // an expert's feed-forward width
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

    // Mixture-of-experts layers: the router and the routed experts, [n_embd, n_ff_exp, n_expert]
    // gate and up (or one gate_up of 2 * n_ff_exp rows, gate rows first) and [n_ff_exp, n_embd,
    // n_expert] down. With a slot bank they hold slots, not experts, and the _dec views are the
    // layer's decode window of slots.
    tensor::Tensor* ffn_gate_inp = nullptr;
    tensor::Tensor* ffn_gate_exps = nullptr;
    tensor::Tensor* ffn_down_exps = nullptr;
    tensor::Tensor* ffn_up_exps = nullptr;
    tensor::Tensor* ffn_gate_up_exps = nullptr;
    tensor::Tensor* ffn_gate_exps_dec = nullptr;
    tensor::Tensor* ffn_down_exps_dec = nullptr;
    tensor::Tensor* ffn_up_exps_dec = nullptr;
    tensor::Tensor* ffn_gate_up_exps_dec = nullptr;

    // Separate gate and up experts: only then can the expert products be split at a column, and
    // the slot runtime may defer the reads of the later columns.
    bool splittable_experts() const { return ffn_gate_exps && ffn_up_exps && !ffn_gate_up_exps; }
};

struct Model {
    Hparams hp;
    Vocab vocab;
    bool vocab_only = false;
    int64_t n_vocab = 0;  // token_embd rows

    tensor::Context* meta = nullptr;  // descriptors of every tensor of the file
    // The file's metadata, kept so that callers reading further keys need not parse the file again.
    tensor::GgufContext* gguf = nullptr;
    tensor::Buffer* buffer = nullptr;  // weights read into memory when not mapped
    std::shared_ptr<const tensor::MappedFile> mapping;  // the file, when its weights are used in place

    tensor::Tensor* tok_embd = nullptr;
    tensor::Tensor* output_norm = nullptr;
    tensor::Tensor* output = nullptr;  // null: tied to tok_embd
    tensor::Tensor* rope_long = nullptr;
    tensor::Tensor* rope_short = nullptr;
    tensor::Tensor* rope_freqs = nullptr;
    std::vector<LayerWeights> layers;

    ModelParams params;
    // The experts manifest; set exactly when the model streams its experts through a slot bank.
    std::unique_ptr<moe_experts> experts;
    // Offload devices that offer an alloc-only buffer type, with that type.
    std::map<tensor::Device*, tensor::BufferType*> alloc_only_bufts;
    std::vector<tensor::Device*> layer_devices;  // per layer: its offload device, or null for the CPU
    tensor::Context* experts_ctx = nullptr;      // expert tensors made without the file, and slot views
    std::vector<tensor::Buffer*> own_buffers;    // memory of tensors that do not live in the file

    ~Model();

    // A fresh zeroed buffer of buft that the model owns; null when none can be had.
    tensor::Buffer* own_buffer(tensor::BufferType* buft, size_t size);

    // Expert streaming's geometry. Without a manifest: false, 0, empty or null. The window and
    // prefetch queries read the environment at every call.
    bool moe_slot_bank_enabled() const { return experts != nullptr; }
    int32_t moe_slot_bank_size() const { return experts ? params.moe_slot_bank : 0; }
    int32_t moe_experts_layer_count() const { return experts ? experts->layer_count() : 0; }
    int32_t moe_decode_window() const;
    std::vector<int32_t> moe_layer_windows() const;
    int32_t moe_layer_windows_total() const;
    int32_t moe_prefetch_slots() const;
    // The entry of a tensor name; a decode-window view's ".dec" suffix is looked through.
    const lm::moe_experts_entry* moe_experts_entry(const char* name) const;
};

}  // namespace lm
