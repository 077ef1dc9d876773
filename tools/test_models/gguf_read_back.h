// Reads a written fixture back through the GGUF reader alone, for tests that check a generator's output.
#pragma once

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tensor/gguf.h"
#include "tensor/log.h"
#include "tensor/tensor.h"

namespace test_models {

using Shape = std::vector<int64_t>;

// Reads the file byte for byte. A path that cannot be opened gives an empty vector, not an error,
// so compare against something known not to be empty.
inline std::vector<uint8_t> file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Turns each digest byte into two lowercase digits, high half first, so 0xA7 becomes "a7" and a
// SHA-256 digest gives 64 characters.
inline std::string sha256_hex(const std::vector<uint8_t>& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr), 1);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        static constexpr char kDigits[] = "0123456789abcdef";
        hex += kDigits[digest[i] >> 4];
        hex += kDigits[digest[i] & 15];
    }
    return hex;
}

// Expects the reader to refuse the file and returns what it logged while refusing.
inline std::vector<std::string> refusal_log(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    // The lambda captures nothing, so that it converts to a plain function pointer; the vector
    // reaches it through the user pointer instead.
    tensor::log_set([](tensor::LogLevel, const char* text, void* user) {
        static_cast<std::vector<std::string>*>(user)->emplace_back(text);
    }, &lines);
    // A non-fatal check: even when the reader accepts the file, control goes on to the reset
    // below, so the logger never keeps a pointer to the local vector.
    EXPECT_EQ(tensor::gguf_init_from_file(path.c_str(), {true, nullptr}), nullptr);
    tensor::log_set(nullptr, nullptr);
    return lines;
}

// A fixture file read back with its tensor data.
class ReadBack {
public:
    // A failed read is not reported here. Test ok() before calling anything else, since the
    // accessors hand the two pointers on unchecked.
    explicit ReadBack(const std::filesystem::path& path) {
        gguf_ = tensor::gguf_init_from_file(path.c_str(), {false, &ctx_});
    }
    ~ReadBack() {
        tensor::gguf_free(gguf_);
        tensor::free(ctx_);
    }
    // The object owns both contexts and frees them once; a copy would free them a second time.
    ReadBack(const ReadBack&) = delete;
    ReadBack& operator=(const ReadBack&) = delete;

    bool ok() const { return gguf_ && ctx_; }
    const tensor::GgufContext* gguf() const { return gguf_; }

    // In file order.
    std::vector<std::string> tensor_names(const std::string& prefix = "") const {
        std::vector<std::string> names;
        for (int64_t i = 0; i < tensor::gguf_get_n_tensors(gguf_); ++i) {
            const std::string name = tensor::gguf_get_tensor_name(gguf_, i);
            // A prefix meant for one layer needs its closing dot: "blk.1" also matches
            // "blk.10.attn_q.weight", while "blk.1." does not.
            if (name.starts_with(prefix)) names.push_back(name);
        }
        return names;
    }

    // Null when absent.
    const tensor::Tensor* tensor(const std::string& name) const { return tensor::get_tensor(ctx_, name); }

    // An absent tensor gives an empty shape, so a comparison with the expected shape fails instead
    // of dereferencing null.
    Shape shape(const std::string& name) const {
        const tensor::Tensor* t = tensor(name);
        return t ? Shape(t->ne, t->ne + tensor::n_dims(t)) : Shape{};
    }

    // The bytes as stored, still in the tensor's own encoding, for exact comparison; empty when
    // the tensor is absent.
    std::vector<uint8_t> bytes(const std::string& name) const {
        const tensor::Tensor* t = tensor(name);
        if (!t) return {};
        const auto* p = static_cast<const uint8_t*>(t->data);
        return {p, p + tensor::nbytes(t)};
    }

    std::vector<float> values(const std::string& name) const {
        const tensor::Tensor* t = tensor(name);
        if (!t) return {};
        std::vector<float> out(size_t(tensor::nelements(t)));
        // Decodes through the type's to_float, so call this only for types that have one. For
        // quantized types the result carries the rounding of the encoding.
        tensor::get_type_traits(t->type)->to_float(t->data, out.data(), tensor::nelements(t));
        return out;
    }

    int64_t key_id(const std::string& key) const { return tensor::gguf_find_key(gguf_, key.c_str()); }
    bool has_key(const std::string& key) const { return key_id(key) >= 0; }
    // COUNT stands for an absent key. The array and value getters below make no such check: they
    // pass the id straight on, so the key must exist and hold the type asked for.
    tensor::GgufType key_type(const std::string& key) const {
        return key_id(key) < 0 ? tensor::GgufType::COUNT : tensor::gguf_get_kv_type(gguf_, key_id(key));
    }
    tensor::GgufType array_type(const std::string& key) const {
        return tensor::gguf_get_arr_type(gguf_, key_id(key));
    }
    uint32_t u32(const std::string& key) const { return tensor::gguf_get_val_u32(gguf_, key_id(key)); }
    int32_t i32(const std::string& key) const { return tensor::gguf_get_val_i32(gguf_, key_id(key)); }
    float f32(const std::string& key) const { return tensor::gguf_get_val_f32(gguf_, key_id(key)); }
    bool boolean(const std::string& key) const { return tensor::gguf_get_val_bool(gguf_, key_id(key)); }
    std::string str(const std::string& key) const { return tensor::gguf_get_val_str(gguf_, key_id(key)); }

    // The elements of a 4-byte numeric array, as the element type's values.
    template <class T>
    std::vector<T> array(const std::string& key) const {
        const size_t n = tensor::gguf_get_arr_n(gguf_, key_id(key));
        std::vector<T> out(n);
        // Copies n * sizeof(T) bytes, so T must be as wide as the stored element. An empty array
        // skips the copy and its data pointer is not asked for.
        if (n > 0) std::memcpy(out.data(), tensor::gguf_get_arr_data(gguf_, key_id(key)), n * sizeof(T));
        return out;
    }

    // Every key as name -> stored type and value bytes, to compare two files key by key.
    std::map<std::string, std::string> key_signatures() const {
        // The map sorts by name, so two files with the same keys in a different order compare
        // equal.
        std::map<std::string, std::string> out;
        for (int64_t id = 0; id < tensor::gguf_get_n_kv(gguf_); ++id) {
            out[tensor::gguf_get_key(gguf_, id)] = signature(id);
        }
        return out;
    }

private:
    std::string signature(int64_t id) const {
        using tensor::GgufType;
        const GgufType type = tensor::gguf_get_kv_type(gguf_, id);
        // The type number leads, so an unsigned 5 and a signed 5 get different signatures.
        std::string s = std::to_string(int(type)) + ":";
        switch (type) {
            case GgufType::UINT32: return s + std::to_string(tensor::gguf_get_val_u32(gguf_, id));
            case GgufType::INT32: return s + std::to_string(tensor::gguf_get_val_i32(gguf_, id));
            case GgufType::FLOAT32:
                // Floats are compared by their bits: std::to_string prints six decimals and would
                // make 1e-6 and 1.2e-6 the same text.
                return s + std::to_string(std::bit_cast<uint32_t>(tensor::gguf_get_val_f32(gguf_, id)));
            case GgufType::FLOAT64:
                return s + std::to_string(std::bit_cast<uint64_t>(tensor::gguf_get_val_f64(gguf_, id)));
            case GgufType::BOOL: return s + std::to_string(tensor::gguf_get_val_bool(gguf_, id));
            case GgufType::STRING: return s + tensor::gguf_get_val_str(gguf_, id);
            case GgufType::ARRAY: break;
            // Fails the running test but still returns the type, so the remaining keys are
            // compared too.
            default: ADD_FAILURE() << "unexpected key type " << int(type); return s;
        }
        const GgufType element = tensor::gguf_get_arr_type(gguf_, id);
        const size_t n = tensor::gguf_get_arr_n(gguf_, id);
        s += std::to_string(int(element)) + "x" + std::to_string(n) + ":";
        if (element == GgufType::STRING) {
            // The zero byte ends each element; without it {"ab", "c"} and {"a", "bc"} would have
            // the same signature.
            for (size_t i = 0; i < n; ++i) s += std::string(tensor::gguf_get_arr_str(gguf_, id, i)) + '\0';
        } else if (n > 0) {
            s.append(static_cast<const char*>(tensor::gguf_get_arr_data(gguf_, id)), 4 * n);  // 4-byte elements only
        }
        return s;
    }

    // Both pointers start null, so a read that sets neither leaves ok() false.
    tensor::GgufContext* gguf_ = nullptr;
    tensor::Context* ctx_ = nullptr;
};

}  // namespace test_models
