// The steps of loading a GGUF file's tensors onto a backend, for the loaders that read their own
// tensors. Each step logs its failure as "<who>: ...", who being the loader's name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tensor/backend.h"
#include "tensor/gguf.h"
#include "tensor/mapped_file.h"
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

// Where a loader's weights live: the file's shared mapping, or backend memory they were copied into.
struct GgufWeightMemory {
    std::shared_ptr<const tensor::MappedFile> file;
    tensor::Buffer* buffer = nullptr;

    void release();
};

// Gives every selected tensor its bytes: in place in the file's mapping when the file's alignment
// keeps each tensor on a boundary the kernels load from at full speed, else copied once into backend
// memory. Starts entering the mapping into the page tables in the background.
bool gguf_bind_weights(const std::string& path, const tensor::GgufContext* gguf, tensor::Context* weight_ctx,
                       tensor::Backend* backend, const std::vector<GgufTensorSlot>& selected, const char* who,
                       GgufWeightMemory& memory);

// Frees the handles the steps above made, the weights first, and nulls them.
void gguf_release(GgufWeightMemory& memory, tensor::Context*& weight_ctx, tensor::Context*& meta_ctx,
                  tensor::GgufContext*& gguf);

// The key's id when it holds a scalar of exactly the wanted stored type, else -1.
int64_t gguf_scalar_key(const tensor::GgufContext* gguf, const std::string& key, tensor::GgufType type);
