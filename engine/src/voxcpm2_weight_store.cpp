#include "voxcpm2_weight_store.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "lm/common_log.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

bool has_prefix(const char* name, const std::vector<std::string>& prefixes) {
    for (const std::string& p : prefixes) {
        if (std::strncmp(name, p.c_str(), p.size()) == 0) return true;
    }
    return false;
}

}  // namespace

bool VoxCPM2GGUFWeightStore::load(const std::string& path, tensor::Backend* backend_in,
                                  const std::vector<std::string>& prefixes) {
    free();
    if (!backend_in) {
        lm::log_err("VoxCPM2GGUFWeightStore: backend is null\n");
        return false;
    }
    backend = backend_in;
    gguf = tensor::gguf_init_from_file(path.c_str(), {true, &meta_ctx});
    if (!gguf) {
        lm::log_err("VoxCPM2GGUFWeightStore: failed to open GGUF: %s\n", path.c_str());
        free();
        return false;
    }
    if (!meta_ctx) {
        lm::log_err("VoxCPM2GGUFWeightStore: GGUF metadata context is null: %s\n", path.c_str());
        free();
        return false;
    }
    const int64_t n_tensors = tensor::gguf_get_n_tensors(gguf);
    if (n_tensors == 0) {
        lm::log_err("VoxCPM2GGUFWeightStore: no tensors in GGUF: %s\n", path.c_str());
        free();
        return false;
    }
    weight_ctx = tensor::init({size_t(n_tensors + 1) * tensor::tensor_overhead(), nullptr, true});
    if (!weight_ctx) {
        lm::log_err("VoxCPM2GGUFWeightStore: failed to initialize weight context\n");
        free();
        return false;
    }

    std::vector<std::pair<tensor::Tensor*, uint64_t>> selected;
    const uint64_t data_offset = tensor::gguf_get_data_offset(gguf);
    for (int64_t i = 0; i < n_tensors; ++i) {
        const char* name = tensor::gguf_get_tensor_name(gguf, i);
        if (!name || !*name || !has_prefix(name, prefixes)) continue;
        tensor::Tensor* desc = tensor::get_tensor(meta_ctx, name);
        if (!desc) {
            lm::log_err("VoxCPM2GGUFWeightStore: missing tensor metadata for %s\n", name);
            free();
            return false;
        }
        tensor::Tensor* copy = tensor::set_name(tensor::dup_tensor(weight_ctx, desc), name);
        tensors.emplace(name, copy);
        selected.emplace_back(copy, data_offset + tensor::gguf_get_tensor_offset(gguf, i));
    }
    if (selected.empty()) {
        lm::log_err("VoxCPM2GGUFWeightStore: no tensors matched requested prefixes in GGUF: %s\n", path.c_str());
        free();
        return false;
    }

    tensor::BufferType* buft = tensor::backend_get_default_buffer_type(backend);
    buffer = tensor::backend_alloc_ctx_tensors_from_buft(weight_ctx, buft);
    if (!buffer) {
        lm::log_err("VoxCPM2GGUFWeightStore: failed to allocate weight buffer\n");
        free();
        return false;
    }
    tensor::backend_buffer_set_usage(buffer, tensor::BufferUsage::WEIGHTS);

    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        lm::log_err("VoxCPM2GGUFWeightStore: failed to open GGUF for reading: %s\n", path.c_str());
        free();
        return false;
    }
    const bool host = tensor::backend_buffer_is_host(buffer);
    std::vector<uint8_t> staging;
    for (const auto& [t, offset] : selected) {
        const size_t size = tensor::nbytes(t);
        if (fseeko(file.get(), off_t(offset), SEEK_SET) != 0) {
            lm::log_err("VoxCPM2GGUFWeightStore: seek failed for tensor %s\n", t->name.c_str());
            free();
            return false;
        }
        if (!host && staging.size() < size) staging.resize(size);
        void* dst = host ? t->data : staging.data();
        if (std::fread(dst, 1, size, file.get()) != size) {
            lm::log_err("VoxCPM2GGUFWeightStore: read failed for tensor %s\n", t->name.c_str());
            free();
            return false;
        }
        if (!host) tensor::backend_tensor_set(t, staging.data(), 0, size);
    }
    return true;
}

tensor::Tensor* VoxCPM2GGUFWeightStore::get(const std::string& name) const {
    const auto it = tensors.find(name);
    return it == tensors.end() ? nullptr : it->second;
}

namespace {

// The key's id when it holds a scalar of exactly the wanted stored type, else -1.
int64_t scalar_key(const tensor::GgufContext* gguf, const std::string& key, tensor::GgufType type) {
    if (!gguf) return -1;
    const int64_t id = tensor::gguf_find_key(gguf, key.c_str());
    return id >= 0 && tensor::gguf_get_kv_type(gguf, id) == type ? id : -1;
}

// Reads an array whose elements are one of the accepted types into out, bit for bit.
template <typename T>
bool read_array(const tensor::GgufContext* gguf, const std::string& key, std::vector<T>& out,
                std::initializer_list<tensor::GgufType> accepted) {
    if (!gguf) return false;
    const int64_t id = tensor::gguf_find_key(gguf, key.c_str());
    if (id < 0 || tensor::gguf_get_kv_type(gguf, id) != tensor::GgufType::ARRAY) return false;
    const tensor::GgufType element = tensor::gguf_get_arr_type(gguf, id);
    bool ok = false;
    for (tensor::GgufType t : accepted) ok = ok || t == element;
    if (!ok) {
        out.clear();
        return false;
    }
    const size_t n = tensor::gguf_get_arr_n(gguf, id);
    if (n == 0) {
        out.clear();
        return true;
    }
    const void* data = tensor::gguf_get_arr_data(gguf, id);
    if (!data) return false;
    out.resize(n);
    std::memcpy(out.data(), data, n * sizeof(T));
    return true;
}

}  // namespace

bool VoxCPM2GGUFWeightStore::get_u32(const std::string& key, int32_t& out) const {
    const int64_t id = scalar_key(gguf, key, tensor::GgufType::UINT32);
    if (id < 0) return false;
    const uint32_t value = tensor::gguf_get_val_u32(gguf, id);
    std::memcpy(&out, &value, sizeof out);
    return true;
}

bool VoxCPM2GGUFWeightStore::get_f32(const std::string& key, float& out) const {
    const int64_t id = scalar_key(gguf, key, tensor::GgufType::FLOAT32);
    if (id < 0) return false;
    out = tensor::gguf_get_val_f32(gguf, id);
    return true;
}

bool VoxCPM2GGUFWeightStore::get_bool(const std::string& key, bool& out) const {
    const int64_t id = scalar_key(gguf, key, tensor::GgufType::BOOL);
    if (id < 0) return false;
    out = tensor::gguf_get_val_bool(gguf, id);
    return true;
}

bool VoxCPM2GGUFWeightStore::get_string(const std::string& key, std::string& out) const {
    const int64_t id = scalar_key(gguf, key, tensor::GgufType::STRING);
    if (id < 0) return false;
    out = tensor::gguf_get_val_str(gguf, id);
    return true;
}

bool VoxCPM2GGUFWeightStore::get_i32_array(const std::string& key, std::vector<int32_t>& out) const {
    return read_array(gguf, key, out, {tensor::GgufType::INT32, tensor::GgufType::UINT32});
}

bool VoxCPM2GGUFWeightStore::get_f32_array(const std::string& key, std::vector<float>& out) const {
    return read_array(gguf, key, out, {tensor::GgufType::FLOAT32});
}

void VoxCPM2GGUFWeightStore::free() {
    tensor::backend_buffer_free(buffer);
    buffer = nullptr;
    tensor::free(weight_ctx);
    weight_ctx = nullptr;
    tensor::free(meta_ctx);
    meta_ctx = nullptr;
    tensor::gguf_free(gguf);
    gguf = nullptr;
    tensors.clear();
    backend = nullptr;
}
