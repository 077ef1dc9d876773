// Reading and writing rows of any float-convertible storage type with any element stride.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tensor/tensor.h"

namespace tensor::cpu {

// Address of element (i0, i1, i2, i3) of t.
inline uint8_t* element_ptr(const Tensor* t, int64_t i0, int64_t i1, int64_t i2, int64_t i3) {
    return static_cast<uint8_t*>(t->data) + i0 * t->nb[0] + i1 * t->nb[1] + i2 * t->nb[2] + i3 * t->nb[3];
}

// Address of row (i1, i2, i3) of t.
inline uint8_t* row_ptr(const Tensor* t, int64_t i1, int64_t i2, int64_t i3) {
    return static_cast<uint8_t*>(t->data) + i1 * t->nb[1] + i2 * t->nb[2] + i3 * t->nb[3];
}

// Converts n elements, `stride` bytes apart, to F32. Block types need stride = block size and
// whole blocks. I32 converts by value.
void load_row(Type type, const uint8_t* src, size_t stride, int64_t n, float* dst);

// Converts n F32 values into elements `stride` bytes apart (block types: contiguous whole blocks).
void store_row(Type type, const float* src, int64_t n, uint8_t* dst, size_t stride);

// Splits a flat row index into (i1, i2, i3) for extents ne.
inline void unravel_row(int64_t r, const int64_t* ne, int64_t& i1, int64_t& i2, int64_t& i3) {
    i1 = r % ne[1];
    i2 = (r / ne[1]) % ne[2];
    i3 = r / (ne[1] * ne[2]);
}

}  // namespace tensor::cpu
