// The steps of loading a GGUF file's tensors onto a backend, for the loaders that read their own
// tensors. Each step logs its failure as "<who>: ...", who being the loader's name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tensor/backend.h"
#include "tensor/gguf.h"
#include "tensor/tensor.h"

// A tensor copied into a weight context, and the absolute file offset of its bytes.
struct GgufTensorSlot {
    tensor::Tensor* tensor;
    uint64_t offset;
};

// Opens path's metadata and tensor descriptors, without their data; false when either is missing.
bool gguf_open_metadata(const std::string& path, const char* who, tensor::GgufContext*& gguf,
                        tensor::Context*& meta_ctx);

// A context with room for the descriptors of every tensor of the file; null for a file without tensors.
tensor::Context* gguf_new_weight_context(const tensor::GgufContext* gguf, const std::string& path, const char* who);

// Copies into weight_ctx, in file order, the descriptors of the tensors whose names begin with one of
// the prefixes; false when one of them has no descriptor.
bool gguf_select_tensors(const tensor::GgufContext* gguf, tensor::Context* meta_ctx, tensor::Context* weight_ctx,
                         const std::vector<std::string>& prefixes, const char* who,
                         std::vector<GgufTensorSlot>& selected);

// Memory on the backend for every tensor of weight_ctx, marked as weights.
tensor::Buffer* gguf_alloc_weights(tensor::Context* weight_ctx, tensor::Backend* backend, const char* who);

// Reads each selected tensor's bytes from the file into the buffer that holds them.
bool gguf_read_tensor_bytes(const std::string& path, const tensor::Buffer* buffer,
                            const std::vector<GgufTensorSlot>& selected, const char* who);

// Frees the handles the steps above made, buffer first, and nulls them.
void gguf_release(tensor::Buffer*& buffer, tensor::Context*& weight_ctx, tensor::Context*& meta_ctx,
                  tensor::GgufContext*& gguf);

// The key's id when it holds a scalar of exactly the wanted stored type, else -1.
int64_t gguf_scalar_key(const tensor::GgufContext* gguf, const std::string& key, tensor::GgufType type);
