/*
 * Describes the tensor element types and converts values between 32-bit floats and the F16, BF16
 * and Q8_0 formats. One constant table, built on first use, holds block sizes, byte sizes and row
 * converters, and the lookups reach it through type_is_known, so an unknown id gives null, zero or
 * "NONE". The F16 row converters take groups of eight with F16C where the CPU has it and finish
 * with the scalar functions.
 */
#include "tensor/types.h"

#include <immintrin.h>

#include <cmath>
#include <cstring>

#include "cpu/cpu_features.h"
#include "tensor/log.h"

namespace tensor {

namespace {

// Copies the bits with memcpy, since reading a float through an integer pointer would break the
// aliasing rules.
uint32_t float_bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

float bits_float(uint32_t u) {
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

void f32_to_f32_row(const void* src, float* dst, int64_t n) { std::memcpy(dst, src, size_t(n) * sizeof(float)); }
void f32_from_f32_row(const float* src, void* dst, int64_t n) { std::memcpy(dst, src, size_t(n) * sizeof(float)); }

void f16_to_f32_row(const void* src, float* dst, int64_t n) {
    fp16_to_fp32_row(static_cast<const fp16_t*>(src), dst, n);
}
void f16_from_f32_row(const float* src, void* dst, int64_t n) {
    fp32_to_fp16_row(src, static_cast<fp16_t*>(dst), n);
}

void bf16_to_f32_row(const void* src, float* dst, int64_t n) {
    const auto* s = static_cast<const bf16_t*>(src);
    for (int64_t i = 0; i < n; ++i) dst[i] = bf16_to_fp32(s[i]);
}
void bf16_from_f32_row(const float* src, void* dst, int64_t n) {
    auto* d = static_cast<bf16_t*>(dst);
    for (int64_t i = 0; i < n; ++i) d[i] = fp32_to_bf16(src[i]);
}

// Works on whole blocks only: values beyond the last multiple of QK8_0 are neither read nor
// written.
void q8_0_to_f32_row(const void* src, float* dst, int64_t n) {
    const auto* blocks = static_cast<const BlockQ8_0*>(src);
    for (int64_t b = 0; b < n / QK8_0; ++b) {
        const float d = fp16_to_fp32(blocks[b].d);
        for (int j = 0; j < QK8_0; ++j) dst[b * QK8_0 + j] = d * float(blocks[b].qs[j]);
    }
}

// Scales each block by its own largest magnitude, which becomes code 127 or -127. With a largest
// magnitude of 63.5, d is 0.5 and id is 2, so -10.25 becomes -20.5, is rounded away from zero to
// -21, and decodes as -10.5.
void q8_0_from_f32_row(const float* src, void* dst, int64_t n) {
    auto* blocks = static_cast<BlockQ8_0*>(dst);
    for (int64_t b = 0; b < n / QK8_0; ++b) {
        const float* x = src + b * QK8_0;
        float amax = 0.0f;
        for (int j = 0; j < QK8_0; ++j) amax = std::fmax(amax, std::fabs(x[j]));
        const float d = amax / 127.0f;
        // A block of zeros has d = 0; an inverse of 0 then gives zero codes instead of a division
        // by zero.
        const float id = d != 0.0f ? 1.0f / d : 0.0f;
        blocks[b].d = fp32_to_fp16(d);
        for (int j = 0; j < QK8_0; ++j) blocks[b].qs[j] = int8_t(std::roundf(x[j] * id));
    }
}

constexpr int kTypeSlots = int(Type::COUNT);

// An id never passed to set keeps known false, which is how type_is_known tells a gap in the ids
// from a real entry. Types set without converters have null function pointers.
struct TraitsTable {
    TypeTraits entries[kTypeSlots] = {};
    bool known[kTypeSlots] = {};

    void set(Type t, const char* name, int64_t blck, size_t size, bool quantized, ToFloatFn to = nullptr,
             FromFloatFn from = nullptr) {
        entries[int(t)] = {name, blck, size, quantized, to, from};
        known[int(t)] = true;
    }

    TraitsTable() {
        set(Type::F32, "f32", 1, 4, false, f32_to_f32_row, f32_from_f32_row);
        set(Type::F16, "f16", 1, 2, false, f16_to_f32_row, f16_from_f32_row);
        set(Type::Q4_0, "q4_0", 32, 18, true);
        set(Type::Q4_1, "q4_1", 32, 20, true);
        set(Type::Q5_0, "q5_0", 32, 22, true);
        set(Type::Q5_1, "q5_1", 32, 24, true);
        set(Type::Q8_0, "q8_0", 32, 34, true, q8_0_to_f32_row, q8_0_from_f32_row);
        set(Type::Q8_1, "q8_1", 32, 36, true);
        set(Type::Q2_K, "q2_K", 256, 84, true);
        set(Type::Q3_K, "q3_K", 256, 110, true);
        set(Type::Q4_K, "q4_K", 256, 144, true);
        set(Type::Q5_K, "q5_K", 256, 176, true);
        set(Type::Q6_K, "q6_K", 256, 210, true);
        set(Type::Q8_K, "q8_K", 256, 292, true);
        set(Type::I8, "i8", 1, 1, false);
        set(Type::I16, "i16", 1, 2, false);
        set(Type::I32, "i32", 1, 4, false);
        set(Type::I64, "i64", 1, 8, false);
        set(Type::F64, "f64", 1, 8, false);
        set(Type::BF16, "bf16", 1, 2, false, bf16_to_f32_row, bf16_from_f32_row);
    }
};

// A function-local static is constructed once, even when several threads make the first call
// together, and is ready for callers that run during static initialisation.
const TraitsTable& traits_table() {
    static const TraitsTable table;
    return table;
}

}  // namespace

bool type_is_known(Type type) {
    const int id = int(type);
    return id >= 0 && id < kTypeSlots && traits_table().known[id];
}

const TypeTraits* get_type_traits(Type type) {
    return type_is_known(type) ? &traits_table().entries[int(type)] : nullptr;
}

const char* type_name(Type type) {
    const TypeTraits* t = get_type_traits(type);
    return t ? t->type_name : "NONE";
}

size_t type_size(Type type) {
    const TypeTraits* t = get_type_traits(type);
    return t ? t->type_size : 0;
}

int64_t blck_size(Type type) {
    const TypeTraits* t = get_type_traits(type);
    return t ? t->blck_size : 0;
}

// Bytes for n values, counted in blocks: 64 values of Q4_0 are 2 blocks of 18 bytes, so 36. An
// unknown type, a negative n or a partial block is logged and gives 0, so callers must treat 0 as
// failure unless n is 0.
size_t row_size(Type type, int64_t n) {
    const TypeTraits* t = get_type_traits(type);
    if (!t || n < 0 || n % t->blck_size != 0) {
        log_error("tensor: row_size: %lld values are not whole blocks of type %s", (long long)n, type_name(type));
        return 0;
    }
    return size_t(n / t->blck_size) * t->type_size;
}

float fp16_to_fp32(fp16_t h) {
    const uint32_t sign = uint32_t(h & 0x8000) << 16;
    const uint32_t exp = (h >> 10) & 0x1f;
    const uint32_t mant = h & 0x3ff;
    // Zeros and subnormals count in steps of 2^-24. The sign is joined as a bit, so negative zero
    // survives.
    if (exp == 0) {
        const float magnitude = float(mant) * 0x1p-24f;
        return bits_float(sign | float_bits(magnitude));
    }
    if (exp == 31) return bits_float(sign | 0x7f800000u | (mant != 0 ? 0x400000u : 0u) | (mant << 13));  // NaN quiet
    // The exponent bias goes from 15 to 127, hence 112: 0x3c00 has exponent 15, which becomes 127,
    // and the result is 1.0.
    return bits_float(sign | ((exp + 112) << 23) | (mant << 13));
}

fp16_t fp32_to_fp16(float f) {
    uint32_t x = float_bits(f);
    const uint32_t sign = (x >> 16) & 0x8000;
    x &= 0x7fffffff;
    if (x > 0x7f800000) return fp16_t(sign | 0x7e00 | ((x >> 13) & 0x3ff));  // quiet NaN
    // This threshold is 65520, halfway between 65504 and 65536; the tie goes to even, which here
    // means infinity.
    if (x >= 0x477ff000) return fp16_t(sign | 0x7c00);                       // rounds beyond 65504
    if (x < 0x38800000) {
        // Below the smallest normal: adding 0.5 lets the FPU round to the subnormal grid (2^-24).
        const float sum = bits_float(x) + 0.5f;
        // Floats from 0.5 up to 1 are spaced 2^-24 apart, so subtracting the bits of 0.5 leaves
        // the number of steps: an input of 3 * 2^-24 gives 3. Rounding up to 0x400 correctly
        // yields the smallest normal. This relies on the FPU's round-to-nearest mode.
        return fp16_t(sign | (float_bits(sum) - 0x3f000000u));
    }
    const uint32_t odd = (x >> 13) & 1;
    // The sum wraps modulo 2^32, which takes 112 off the exponent. The 0xfff part rounds up
    // anything above half a step, and odd tips an exact tie only when the kept value is odd. A
    // carry out of the mantissa moves into the exponent as it should. For 1.0, 0x3f800000 becomes
    // 0x07800fff, and shifting by 13 gives 0x3c00.
    x += 0xc8000fffu + odd;  // rebias the exponent and round to nearest even
    return fp16_t(sign | (x >> 13));
}

float bf16_to_fp32(bf16_t h) { return bits_float(uint32_t(h) << 16); }

bf16_t fp32_to_bf16(float f) {
    const uint32_t x = float_bits(f);
    // NaNs must leave before the rounding add, which would turn 0x7f800001 into infinity and
    // 0x7fffffff into negative zero.
    if ((x & 0x7fffffff) > 0x7f800000) return bf16_t((x >> 16) | 0x40);
    return bf16_t((x + 0x7fff + ((x >> 16) & 1)) >> 16);
}

namespace {

// Converts groups of eight and returns how many values were done; the caller finishes the rest.
// The target attribute permits these instructions in this function alone, so has_f16c must be true
// before it is called.
__attribute__((target("avx,f16c"))) int64_t fp16_to_fp32_f16c(const fp16_t* src, float* dst, int64_t n) {
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        _mm256_storeu_ps(dst + i, _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i))));
    }
    return i;
}

__attribute__((target("avx,f16c"))) int64_t fp32_to_fp16_f16c(const float* src, fp16_t* dst, int64_t n) {
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i h = _mm256_cvtps_ph(_mm256_loadu_ps(src + i), _MM_FROUND_TO_NEAREST_INT);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), h);
    }
    return i;
}

bool has_f16c() {
    static const bool f16c = cpu::cpu_features().f16c && cpu::cpu_features().avx;
    return f16c;
}

}  // namespace

void fp16_to_fp32_row(const fp16_t* src, float* dst, int64_t n) {
    // The loop starts where the vector part stopped: for n = 19, F16C does 16 values and the
    // scalar code 3.
    for (int64_t i = has_f16c() ? fp16_to_fp32_f16c(src, dst, n) : 0; i < n; ++i) dst[i] = fp16_to_fp32(src[i]);
}

void fp32_to_fp16_row(const float* src, fp16_t* dst, int64_t n) {
    for (int64_t i = has_f16c() ? fp32_to_fp16_f16c(src, dst, n) : 0; i < n; ++i) dst[i] = fp32_to_fp16(src[i]);
}

}  // namespace tensor
