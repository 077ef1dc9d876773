/*
 * Converts rows between a storage type and F32, whether elements are packed or spread apart.
 * Packed rows and block types go to the type's own converter, apart from packed I32, which is
 * converted here; other strided rows are walked element by element.
 */
#include "cpu/rows.h"

#include <cstring>

namespace tensor::cpu {

void load_row(Type type, const uint8_t* src, size_t stride, int64_t n, float* dst) {
    // Block types come here whatever the stride, since an element inside a block has no address of
    // its own.
    if (stride == type_size(type) || blck_size(type) > 1) {
        if (type == Type::I32) {
            for (int64_t i = 0; i < n; ++i) {
                int32_t v;
                std::memcpy(&v, src + i * 4, 4);
                dst[i] = float(v);
            }
            return;
        }
        get_type_traits(type)->to_float(src, dst, n);
        return;
    }
    for (int64_t i = 0; i < n; ++i) {
        const uint8_t* p = src + i * stride;
        switch (type) {
            case Type::F32: std::memcpy(&dst[i], p, 4); break;
            case Type::F16: dst[i] = fp16_to_fp32(*reinterpret_cast<const fp16_t*>(p)); break;
            case Type::BF16: dst[i] = bf16_to_fp32(*reinterpret_cast<const bf16_t*>(p)); break;
            default: {
                int32_t v;
                std::memcpy(&v, p, 4);
                dst[i] = float(v);
            }
        }
    }
}

void store_row(Type type, const float* src, int64_t n, uint8_t* dst, size_t stride) {
    if (stride == type_size(type) || blck_size(type) > 1) {
        get_type_traits(type)->from_float_ref(src, dst, n);
        return;
    }
    for (int64_t i = 0; i < n; ++i) {
        uint8_t* p = dst + i * stride;
        switch (type) {
            case Type::F16: *reinterpret_cast<fp16_t*>(p) = fp32_to_fp16(src[i]); break;
            case Type::BF16: *reinterpret_cast<bf16_t*>(p) = fp32_to_bf16(src[i]); break;
            // Copies the four bytes of the float unchanged, which is all F32 needs.
            default: std::memcpy(p, &src[i], 4);
        }
    }
}

}  // namespace tensor::cpu
