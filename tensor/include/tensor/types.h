// Storage types of the tensor library and conversion of their rows to and from F32.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tensor {

enum class Type : int32_t {
    F32 = 0,
    F16 = 1,
    Q4_0 = 2,
    Q4_1 = 3,
    Q5_0 = 6,
    Q5_1 = 7,
    Q8_0 = 8,
    Q8_1 = 9,
    Q2_K = 10,
    Q3_K = 11,
    Q4_K = 12,
    Q5_K = 13,
    Q6_K = 14,
    Q8_K = 15,
    I8 = 24,
    I16 = 25,
    I32 = 26,
    I64 = 27,
    F64 = 28,
    BF16 = 30,
    COUNT = 40,
};

using fp16_t = uint16_t;
using bf16_t = uint16_t;

constexpr int QK8_0 = 32;

// One Q8_0 block: a little-endian F16 scale, then 32 signed 8-bit values.
struct BlockQ8_0 {
    fp16_t d;
    int8_t qs[QK8_0];
};
static_assert(sizeof(BlockQ8_0) == 34, "Q8_0 block must be packed");

using ToFloatFn = void (*)(const void* src, float* dst, int64_t n);
using FromFloatFn = void (*)(const float* src, void* dst, int64_t n);

struct TypeTraits {
    const char* type_name;
    int64_t blck_size;
    size_t type_size;
    bool is_quantized;
    ToFloatFn to_float;          // null where the type has no conversion
    FromFloatFn from_float_ref;  // null where the type has no conversion
};

// Null for an unknown id.
const TypeTraits* get_type_traits(Type type);
bool type_is_known(Type type);

const char* type_name(Type type);  // "NONE" for COUNT and unknown ids
size_t type_size(Type type);       // bytes per block; 0 for an unknown id
int64_t blck_size(Type type);      // values per block; 0 for an unknown id
// n / blck * type_size; 0 and an error line for a partial block.
size_t row_size(Type type, int64_t n);

float fp16_to_fp32(fp16_t h);
fp16_t fp32_to_fp16(float f);
float bf16_to_fp32(bf16_t h);
bf16_t fp32_to_bf16(float f);
void fp16_to_fp32_row(const fp16_t* src, float* dst, int64_t n);
void fp32_to_fp16_row(const float* src, fp16_t* dst, int64_t n);

}  // namespace tensor
