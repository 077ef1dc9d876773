// Matrix-product kernels of one instruction set each, exported as plain function tables.
//
// The files that implement them are compiled with their instruction set's flags, so they share
// nothing inline with the rest of the library: only the declarations below cross over.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tensor::cpu::mm {

// Q8_0 weight blocks multiply activations quantised per column into this split form: K int8
// values, then K/32 block scales as F32 (each exactly an F16 value, as a block stores it).
struct QuantCols {
    const int8_t* qs;  // column n at qs + n * col_bytes
    size_t col_bytes;  // qs of a column, then its float scales at qs + K
};

// c[m + n * ldc] = sum_k a[m, k] * b[k, n] for m < M, n < N. Rows of a are lda bytes apart; b
// columns (F32, contiguous in k) are ldb floats apart. Every dot product is formed the same way
// whatever M and N and wherever it sits in them, so any split of the output gives the same bits.
using GemmFn = void (*)(int64_t M, int64_t N, int64_t K, const void* a, size_t lda, const float* b, size_t ldb,
                        float* c, size_t ldc);
// As GemmFn for Q8_0 weight rows (K a multiple of 32) against quantised columns.
using GemmQ8Fn = void (*)(int64_t M, int64_t N, int64_t K, const void* a, size_t lda, QuantCols b, float* c,
                          size_t ldc);
// Quantises one column of K values (a multiple of 32) to qs[K] and d[K/32], bit for bit as the
// reference Q8_0 quantiser: amax/127 as the scale, values rounded half away from zero.
using QuantizeFn = void (*)(const float* x, int8_t* qs, float* d, int64_t K);

struct Kernels {
    GemmFn gemm_f32;
    GemmFn gemm_f16;
    GemmFn gemm_bf16;
    GemmQ8Fn gemm_q8_0;
    QuantizeFn quantize_col;
};

const Kernels& kernels_baseline();
const Kernels& kernels_avx2();
// vnni picks the vpdpbusd dot products where the CPU has them.
const Kernels& kernels_avx512(bool vnni);
// The kernels of the instruction set the CPU runs now.
const Kernels& kernels_for_cpu();

}  // namespace tensor::cpu::mm
