// Portable matrix-product kernels: plain loops the compiler may vectorise for any x86-64.
#include <cstring>

#include "cpu/mul_mat_kernels.h"
#include "tensor/types.h"

namespace tensor::cpu::mm {

namespace {

constexpr int64_t K_BLOCK = 512;  // a converted row slice stays in L1 while every column uses it
// Partial sums per dot product; the count and the tree in dot fix the order of additions, so
// changing either can change the rounded result.
constexpr int LANES = 8;

using RowLoader = void (*)(const void* row, int64_t k0, int64_t n, float* out);

void load_f32(const void* row, int64_t k0, int64_t n, float* out) {
    std::memcpy(out, static_cast<const float*>(row) + k0, static_cast<size_t>(n) * sizeof(float));
}

void load_f16(const void* row, int64_t k0, int64_t n, float* out) {
    fp16_to_fp32_row(static_cast<const fp16_t*>(row) + k0, out, n);
}

void load_bf16(const void* row, int64_t k0, int64_t n, float* out) {
    const bf16_t* src = static_cast<const bf16_t*>(row) + k0;
    for (int64_t i = 0; i < n; ++i) {
        // bf16 is the upper half of a float's bits, so the shift alone widens it: 0x3F80 becomes
        // 0x3F800000, which is 1.0.
        const uint32_t bits = static_cast<uint32_t>(src[i]) << 16;
        std::memcpy(&out[i], &bits, sizeof(float));
    }
}

// Fixed lane partial sums, combined in a fixed tree.
float dot(const float* x, const float* y, int64_t n) {
    float s[LANES] = {};
    int64_t k = 0;
    for (; k + LANES <= n; k += LANES) {
        for (int l = 0; l < LANES; ++l) {
            s[l] += x[k + l] * y[k + l];
        }
    }
    // The tail keeps filling lanes from 0: with n = 19, k stops at 16 and the last three products
    // go to lanes 0 to 2.
    for (int l = 0; k + l < n; ++l) {
        s[l] += x[k + l] * y[k + l];
    }
    return ((s[0] + s[4]) + (s[1] + s[5])) + ((s[2] + s[6]) + (s[3] + s[7]));
}

// The loader is a template argument, so each weight type gets its own instance and the call can be
// inlined.
template <RowLoader load>
void gemm(int64_t M, int64_t N, int64_t K, const void* a, size_t lda, const float* b, size_t ldb, float* c,
          size_t ldc) {
    float row[K_BLOCK];
    for (int64_t k0 = 0; k0 < K; k0 += K_BLOCK) {
        const int64_t kn = K - k0 < K_BLOCK ? K - k0 : K_BLOCK;
        for (int64_t m = 0; m < M; ++m) {
            // Converted once per row and K block, then shared by the N columns below.
            load(static_cast<const uint8_t*>(a) + m * lda, k0, kn, row);
            for (int64_t n = 0; n < N; ++n) {
                const float s = dot(row, b + n * ldb + k0, kn);
                float& out = c[m + n * ldc];
                // The first block overwrites, so c may start uninitialised; later blocks add to
                // it. With K = 0 nothing is written.
                out = k0 == 0 ? s : out + s;
            }
        }
    }
}

void gemm_q8_0(int64_t M, int64_t N, int64_t K, const void* a, size_t lda, QuantCols b, float* c, size_t ldc) {
    const int64_t n_blocks = K / QK8_0;
    for (int64_t m = 0; m < M; ++m) {
        const BlockQ8_0* row = reinterpret_cast<const BlockQ8_0*>(static_cast<const uint8_t*>(a) + m * lda);
        for (int64_t n = 0; n < N; ++n) {
            const int8_t* qs = b.qs + n * b.col_bytes;
            // A column holds K int8 values followed directly by one float scale per block, so
            // col_bytes has to span both.
            const float* d = reinterpret_cast<const float*>(qs + K);
            float sum = 0.0f;
            for (int64_t i = 0; i < n_blocks; ++i) {
                // 32 products of magnitude at most 128 * 128 sum to at most 524288, which fits
                // int32 and converts to float exactly.
                int32_t isum = 0;
                for (int j = 0; j < QK8_0; ++j) {
                    isum += row[i].qs[j] * qs[i * QK8_0 + j];
                }
                sum += fp16_to_fp32(row[i].d) * d[i] * static_cast<float>(isum);
            }
            c[m + n * ldc] = sum;
        }
    }
}

// Quantises through a temporary block because the column layout keeps values and scales apart,
// while the quantiser writes them together. Values past the last full block are ignored.
void quantize_col(const float* x, int8_t* qs, float* d, int64_t K) {
    const FromFloatFn quantize = get_type_traits(Type::Q8_0)->from_float_ref;
    BlockQ8_0 block;
    for (int64_t i = 0; i < K / QK8_0; ++i) {
        quantize(x + i * QK8_0, &block, QK8_0);
        std::memcpy(qs + i * QK8_0, block.qs, QK8_0);
        // The scale is widened from its stored half-precision form, so it carries that rounding.
        d[i] = fp16_to_fp32(block.d);
    }
}

constexpr Kernels BASELINE = {gemm<load_f32>, gemm<load_f16>, gemm<load_bf16>, gemm_q8_0, quantize_col};

}  // namespace

const Kernels& kernels_baseline() {
    return BASELINE;
}

}  // namespace tensor::cpu::mm
