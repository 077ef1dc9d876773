// One acoustic component's tensors, loaded by name prefix from the acoustic model file onto a
// backend, with typed reads of the file's metadata keys.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "gguf_tensor_reader.h"
#include "tensor/backend.h"
#include "tensor/gguf.h"
#include "tensor/tensor.h"

class VoxCPM2GGUFWeightStore {
public:
    VoxCPM2GGUFWeightStore() = default;
    ~VoxCPM2GGUFWeightStore() { free(); }
    VoxCPM2GGUFWeightStore(const VoxCPM2GGUFWeightStore&) = delete;
    VoxCPM2GGUFWeightStore& operator=(const VoxCPM2GGUFWeightStore&) = delete;

    bool load(const std::string& path, tensor::Backend* backend, const std::vector<std::string>& prefixes);
    // The tensor of that full name (prefix included), or null when it was not loaded.
    tensor::Tensor* get(const std::string& name) const;

    // Metadata getters: false leaves out untouched (the array getters empty it for an array of
    // another element type); they never log and never convert between stored types.
    bool get_u32(const std::string& key, int32_t& out) const;
    bool get_f32(const std::string& key, float& out) const;
    bool get_bool(const std::string& key, bool& out) const;
    bool get_string(const std::string& key, std::string& out) const;
    bool get_i32_array(const std::string& key, std::vector<int32_t>& out) const;
    bool get_f32_array(const std::string& key, std::vector<float>& out) const;

    void free();

    const std::unordered_map<std::string, tensor::Tensor*>& tensors_map() const { return tensors; }

    tensor::Backend* backend = nullptr;
    tensor::Context* meta_ctx = nullptr;
    tensor::Context* weight_ctx = nullptr;
    tensor::GgufContext* gguf = nullptr;
    GgufWeightMemory memory;
    std::unordered_map<std::string, tensor::Tensor*> tensors;
};
