/*
 * Loads the tensors whose names match the requested prefixes from a GGUF file and answers lookups
 * by tensor name and metadata key. Loading opens the metadata, selects tensors into a weight
 * context, indexes them by name and last binds their data to the backend. A failure at any step
 * releases what was made so far, so the store ends up either loaded or empty. The metadata getters
 * read from the GGUF context, which stays open until the store is freed.
 */
#include "voxcpm2_weight_store.h"

#include <cstring>

#include "gguf_tensor_reader.h"
#include "lm/common_log.h"
#include "tensor/log.h"

namespace {

constexpr const char* kWho = "VoxCPM2GGUFWeightStore";

}  // namespace

bool VoxCPM2GGUFWeightStore::load(const std::string& path, tensor::Backend* backend_in,
                                  const std::vector<std::string>& prefixes) {
    // Runs before the backend is set, because it resets that field. It also makes a second load
    // replace the first.
    free();
    if (!backend_in) {
        lm::log_err("VoxCPM2GGUFWeightStore: backend is null\n");
        return false;
    }
    backend = backend_in;
    const auto fail = [this] {
        free();
        return false;
    };
    if (!gguf_open_metadata(path, kWho, gguf, meta_ctx)) return fail();
    weight_ctx = gguf_new_weight_context(gguf, path, kWho);
    std::vector<GgufTensorSlot> selected;
    if (!weight_ctx || !gguf_select_tensors(gguf, meta_ctx, weight_ctx, prefixes, kWho, selected)) return fail();
    if (selected.empty()) {
        lm::log_err("VoxCPM2GGUFWeightStore: no tensors matched requested prefixes in GGUF: %s\n",
                    tensor::escape_log_value(path).c_str());
        return fail();
    }
    // The map holds plain pointers to tensors of weight_ctx, so they are valid only until free().
    for (const GgufTensorSlot& slot : selected) tensors.emplace(slot.tensor->name, slot.tensor);
    // When binding fails, fail() empties the store and its false becomes the result.
    return gguf_bind_weights(path, gguf, weight_ctx, backend, selected, kWho, memory) || fail();
}

tensor::Tensor* VoxCPM2GGUFWeightStore::get(const std::string& name) const {
    const auto it = tensors.find(name);
    return it == tensors.end() ? nullptr : it->second;
}

namespace {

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
        // Only a wrong element type empties out here; a missing key or a value that is no array
        // leaves it as it was.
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
    // Both sides have elements of the same size, so the bytes are copied as they are. A UINT32
    // element of 4294967295 therefore arrives as -1 in an int32_t vector.
    std::memcpy(out.data(), data, n * sizeof(T));
    return true;
}

}  // namespace

bool VoxCPM2GGUFWeightStore::get_u32(const std::string& key, int32_t& out) const {
    const int64_t id = gguf_scalar_key(gguf, key, tensor::GgufType::UINT32);
    if (id < 0) return false;
    const uint32_t value = tensor::gguf_get_val_u32(gguf, id);
    // Copies the bits rather than the value, so a stored number above 2147483647 comes out
    // negative.
    std::memcpy(&out, &value, sizeof out);
    return true;
}

bool VoxCPM2GGUFWeightStore::get_f32(const std::string& key, float& out) const {
    const int64_t id = gguf_scalar_key(gguf, key, tensor::GgufType::FLOAT32);
    if (id < 0) return false;
    out = tensor::gguf_get_val_f32(gguf, id);
    return true;
}

bool VoxCPM2GGUFWeightStore::get_bool(const std::string& key, bool& out) const {
    const int64_t id = gguf_scalar_key(gguf, key, tensor::GgufType::BOOL);
    if (id < 0) return false;
    out = tensor::gguf_get_val_bool(gguf, id);
    return true;
}

bool VoxCPM2GGUFWeightStore::get_string(const std::string& key, std::string& out) const {
    const int64_t id = gguf_scalar_key(gguf, key, tensor::GgufType::STRING);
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
    gguf_release(memory, weight_ctx, meta_ctx, gguf);
    // The tensors behind these pointers went with weight_ctx, so the map must not outlive it.
    tensors.clear();
    backend = nullptr;
}
