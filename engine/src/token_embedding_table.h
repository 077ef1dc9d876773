// Rows of the base model's token table read one at a time from disk, as F32.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tensor/gguf.h"
#include "tensor/tensor.h"
#include "tensor/types.h"

class VoxCPM2TokenEmbeddingTable {
public:
    bool load(const std::string& path);
    // As load, from the file's metadata parsed already and the token table's descriptor (null: none).
    bool load(const std::string& path, const tensor::GgufContext* gguf, const tensor::Tensor* descriptor);
    bool embedding_for_token(int32_t id, std::vector<float>& out) const;
    void free();

    std::string path;
    uint64_t data_offset = 0;
    uint64_t row_size = 0;
    int32_t n_embd = 0;
    int32_t n_vocab = 0;
    tensor::Type type = tensor::Type::COUNT;
};
