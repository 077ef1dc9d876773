#include "gguf_tensor_reader.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "lm/common_log.h"
#include "tensor/log.h"
#include "tensor/regular_file.h"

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

bool gguf_open_metadata(const std::string& path, const char* who, tensor::GgufContext*& gguf,
                        tensor::Context*& meta_ctx) {
    gguf = tensor::gguf_init_from_file(path.c_str(), {true, &meta_ctx});
    if (!gguf) {
        lm::log_err("%s: failed to open GGUF: %s\n", who, tensor::escape_log_value(path).c_str());
        return false;
    }
    if (!meta_ctx) {
        lm::log_err("%s: GGUF metadata context is null: %s\n", who, tensor::escape_log_value(path).c_str());
        return false;
    }
    return true;
}

tensor::Context* gguf_new_weight_context(const tensor::GgufContext* gguf, const std::string& path, const char* who) {
    const int64_t n_tensors = tensor::gguf_get_n_tensors(gguf);
    if (n_tensors == 0) {
        lm::log_err("%s: no tensors in GGUF: %s\n", who, tensor::escape_log_value(path).c_str());
        return nullptr;
    }
    tensor::Context* ctx = tensor::init({size_t(n_tensors + 1) * tensor::tensor_overhead(), nullptr, true});
    if (!ctx) lm::log_err("%s: failed to initialize weight context\n", who);
    return ctx;
}

bool gguf_select_tensors(const tensor::GgufContext* gguf, tensor::Context* meta_ctx, tensor::Context* weight_ctx,
                         const std::vector<std::string>& prefixes, const char* who,
                         std::vector<GgufTensorSlot>& selected) {
    const uint64_t data_offset = tensor::gguf_get_data_offset(gguf);
    for (int64_t i = 0; i < tensor::gguf_get_n_tensors(gguf); ++i) {
        const char* name = tensor::gguf_get_tensor_name(gguf, i);
        if (!name || !*name || !has_prefix(name, prefixes)) continue;
        const tensor::Tensor* desc = tensor::get_tensor(meta_ctx, name);
        if (!desc) {
            lm::log_err("%s: missing tensor metadata for %s\n", who, name);
            return false;
        }
        selected.push_back({tensor::set_name(tensor::dup_tensor(weight_ctx, desc), name),
                            data_offset + tensor::gguf_get_tensor_offset(gguf, i)});
    }
    return true;
}

tensor::Buffer* gguf_alloc_weights(tensor::Context* weight_ctx, tensor::Backend* backend, const char* who) {
    tensor::Buffer* buffer =
        tensor::backend_alloc_ctx_tensors_from_buft(weight_ctx, tensor::backend_get_default_buffer_type(backend));
    if (!buffer) {
        lm::log_err("%s: failed to allocate weight buffer\n", who);
        return nullptr;
    }
    tensor::backend_buffer_set_usage(buffer, tensor::BufferUsage::WEIGHTS);
    return buffer;
}

bool gguf_read_tensor_bytes(const std::string& path, const tensor::Buffer* buffer,
                            const std::vector<GgufTensorSlot>& selected, const char* who) {
    std::string reason;
    std::unique_ptr<std::FILE, FileCloser> file(tensor::fopen_regular_file(path.c_str(), &reason));
    if (!file) {
        lm::log_err("%s: failed to open GGUF for reading: %s: %s\n", who, tensor::escape_log_value(path).c_str(), reason.c_str());
        return false;
    }
    // Bytes for a buffer outside host memory pass through one reused staging copy.
    const bool host = tensor::backend_buffer_is_host(buffer);
    std::vector<uint8_t> staging;
    for (const auto& [t, offset] : selected) {
        const size_t size = tensor::nbytes(t);
        if (size == 0) continue;
        if (fseeko(file.get(), off_t(offset), SEEK_SET) != 0) {
            lm::log_err("%s: seek failed for tensor %s\n", who, t->name.c_str());
            return false;
        }
        if (!host && staging.size() < size) staging.resize(size);
        void* dst = host ? t->data : staging.data();
        const bool read = std::fread(dst, 1, size, file.get()) == size;
        if (!read || (!host && !tensor::backend_tensor_set(t, staging.data(), 0, size))) {
            lm::log_err("%s: read failed for tensor %s\n", who, t->name.c_str());
            return false;
        }
    }
    return true;
}

void gguf_release(tensor::Buffer*& buffer, tensor::Context*& weight_ctx, tensor::Context*& meta_ctx,
                  tensor::GgufContext*& gguf) {
    tensor::backend_buffer_free(buffer);
    buffer = nullptr;
    tensor::free(weight_ctx);
    weight_ctx = nullptr;
    tensor::free(meta_ctx);
    meta_ctx = nullptr;
    tensor::gguf_free(gguf);
    gguf = nullptr;
}

int64_t gguf_scalar_key(const tensor::GgufContext* gguf, const std::string& key, tensor::GgufType type) {
    if (!gguf) return -1;
    const int64_t id = tensor::gguf_find_key(gguf, key.c_str());
    return id >= 0 && tensor::gguf_get_kv_type(gguf, id) == type ? id : -1;
}
