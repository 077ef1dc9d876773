// Convolution weights stored as F32, F16 or BF16, read as F32: one value at a time, or packed for the
// register tiles.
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

// The weights of the mr output channels from o0 in the tiles' order: packed[(c*K + k)*mr + r] =
// a[k, c, o0 + r] for a [K, C, C_out] kernel, zero past the last channel. Each channel's K*C weights
// are one row of a contiguous kernel, converted as a whole; row holds K*C floats of scratch.
inline void pack_conv_block(const Tensor* a, int64_t K, int64_t C, int64_t C_out, int64_t mr, int64_t o0,
                            float* packed, float* row) {
    const int64_t width = C * K;
    const bool rows = a->nb[1] == size_t(K) * a->nb[0] && a->nb[0] == type_size(a->type);
    for (int64_t r = 0; r < mr; ++r) {
        const int64_t o = o0 + r;
        float* dst = packed + r;
        if (o >= C_out) {
            for (int64_t i = 0; i < width; ++i) dst[i * mr] = 0.0f;
            continue;
        }
        const char* src = static_cast<const char*>(a->data) + o * a->nb[2];
        if (rows && a->type == Type::F16) {
            fp16_to_fp32_row(reinterpret_cast<const fp16_t*>(src), row, width);
        } else {
            for (int64_t c = 0; c < C; ++c) {
                for (int64_t k = 0; k < K; ++k) {
                    row[c * K + k] = load_weight(a->type, src + k * a->nb[0] + c * a->nb[1]);
                }
            }
        }
        for (int64_t i = 0; i < width; ++i) dst[i * mr] = row[i];
    }
}

}  // namespace tensor::cpu
