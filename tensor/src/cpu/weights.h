// Convolution weights stored as F32, F16 or BF16, read one value at a time as F32.
#pragma once

#include <cstring>

#include "tensor/tensor.h"
#include "tensor/types.h"

namespace tensor::cpu {

inline bool is_conv_weight_type(Type type) { return type == Type::F32 || type == Type::F16 || type == Type::BF16; }

inline float load_weight(Type type, const char* p) {
    if (type == Type::F16) {
        fp16_t h;
        std::memcpy(&h, p, sizeof(h));
        return fp16_to_fp32(h);
    }
    if (type == Type::BF16) {
        bf16_t h;
        std::memcpy(&h, p, sizeof(h));
        return bf16_to_fp32(h);
    }
    float f;
    std::memcpy(&f, p, sizeof(f));
    return f;
}

}  // namespace tensor::cpu
