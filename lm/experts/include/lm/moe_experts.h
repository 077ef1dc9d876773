// The experts manifest of a mixture-of-experts model whose routed expert weights live in expert
// files beside it: for every routed expert tensor, the file, offset, slice size, stride and type of
// its per-expert slices. Read and checked once when a model loads with expert streaming, then only
// queried (from any thread).
//
// Expert e of an entry lies at [repacked_offset + e * expert_stride, ... + bytes_per_expert) of its
// file: a file is a run of expert blocks, each holding that expert's slice of every tensor stored
// there.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "tensor/types.h"

namespace lm {

struct moe_experts_entry {
    int32_t layer = -1;
    std::string tensor_name;
    std::string tensor_family;  // ffn_gate_exps, ffn_up_exps, ffn_down_exps or ffn_gate_up_exps
    std::string repacked_file;  // joined to the manifest's folder
    tensor::Type quant_type = tensor::Type::COUNT;
    uint64_t repacked_offset = 0;
    uint64_t exact_byte_length = 0;
    uint64_t bytes_per_expert = 0;
    uint64_t expert_stride = 0;
    int32_t expert_count = 0;
};

class moe_experts {
public:
    // path names the manifest or the folder holding "manifest.json". Throws std::invalid_argument
    // for an empty path, std::runtime_error with a complete message for a manifest that cannot be
    // used, and passes the JSON library's own exceptions through.
    explicit moe_experts(const char* path);

    // The entry of exactly that tensor name, or null.
    const moe_experts_entry* find(const char* tensor_name) const;

    int32_t expert_count() const { return expert_count_; }
    int32_t expert_used_count() const { return expert_used_count_; }
    // Distinct layers among the entries.
    int32_t layer_count() const { return layer_count_; }
    // The bytes one expert takes with a copy resident in every layer and family.
    uint64_t bytes_per_slot_all_layers() const { return bytes_per_slot_all_layers_; }

private:
    int32_t expert_count_ = 0;
    int32_t expert_used_count_ = 0;
    int32_t layer_count_ = 0;
    uint64_t bytes_per_slot_all_layers_ = 0;
    std::unordered_map<std::string, moe_experts_entry> entries_;
};

}  // namespace lm
