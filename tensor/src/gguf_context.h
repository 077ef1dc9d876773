// Internal state of a GGUF file in memory, shared by the reader, the accessors and the writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tensor/gguf.h"

namespace tensor {

constexpr uint32_t GGUF_VERSION = 3;
constexpr size_t GGUF_DEFAULT_ALIGNMENT = 32;
constexpr size_t GGUF_MAX_NAME = 63;
constexpr const char* GGUF_KEY_ALIGNMENT = "general.alignment";

// Bytes of one element of a fixed-size value type; 0 for STRING, ARRAY and unknown types.
inline size_t gguf_type_size(GgufType type) {
    switch (type) {
        case GgufType::UINT8:
        case GgufType::INT8:
        case GgufType::BOOL:
            return 1;
        case GgufType::UINT16:
        case GgufType::INT16:
            return 2;
        case GgufType::UINT32:
        case GgufType::INT32:
        case GgufType::FLOAT32:
            return 4;
        case GgufType::UINT64:
        case GgufType::INT64:
        case GgufType::FLOAT64:
            return 8;
        default:
            return 0;
    }
}

// One key/value pair. A scalar is held as an array of one element; `type` is the element type.
struct GgufKv {
    std::string key;
    GgufType type = GgufType::UINT8;
    bool is_array = false;
    std::vector<uint8_t> data;      // packed elements of a fixed-size type
    std::vector<std::string> strs;  // elements of a STRING value

    size_t count() const {
        const size_t element = gguf_type_size(type);
        return element ? data.size() / element : strs.size();
    }
};

struct GgufTensorInfo {
    std::string name;
    Type type = Type::F32;
    int64_t ne[MAX_DIMS] = {1, 1, 1, 1};
    uint64_t offset = 0;  // from the start of the data section
    uint64_t size = 0;    // bytes
    // The writer's copy of the tensor's bytes; empty until given, and then written as zeros.
    std::vector<uint8_t> data;
};

struct GgufContext {
    uint32_t version = GGUF_VERSION;
    size_t alignment = GGUF_DEFAULT_ALIGNMENT;
    size_t data_offset = 0;  // from the start of the file
    std::vector<GgufKv> kv;
    std::vector<GgufTensorInfo> infos;
};

inline bool is_power_of_two(uint64_t n) { return n != 0 && (n & (n - 1)) == 0; }

// A name from a file made fit for a one-line message: control bytes become '?', long names are cut.
inline std::string gguf_printable(const std::string& name) {
    constexpr size_t kMaxShown = 96;
    std::string out = name.substr(0, kMaxShown);
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    }
    if (name.size() > kMaxShown) out += "...";
    return out;
}

}  // namespace tensor
