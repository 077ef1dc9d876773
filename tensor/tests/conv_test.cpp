/*
 * Tests im2col, the depthwise convolution and the transposed convolution against loops written
 * directly from their definitions. A table of cases drives each test: it builds random operands,
 * checks the output extents, runs the node and compares each value with the reference. The im2col
 * values are copies and must match exactly, while the two convolutions sum products and get a
 * tolerance scaled by the number of terms. Both convolutions are repeated on the SIMD levels that
 * simd_levels returns, and a run with 8 threads must match the bytes of a run with 1.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "test_graph.h"

namespace {

using tensor::Tensor;
using tensor::Type;
using tensor::cpu::SimdLevel;

class ConvTest : public tensor::test::OpTest {
protected:
    ConvTest() : OpTest(size_t(256) << 20) {}
};

// Counts the kernel positions that fit in the padded input. T=17, K=4, s0=2, p0=3, d0=2 gives (17
// + 6 - 6 - 1) / 2 + 1 = 9. The padded input must be at least as long as the kernel span: integer
// division rounds towards zero, so a numerator of -1 with stride 2 would still yield 1.
int64_t out_len(int64_t T, int64_t K, int s0, int p0, int d0) { return (T + 2 * p0 - d0 * (K - 1) - 1) / s0 + 1; }

// The type here is the one im2col writes; the kernel tensor is F16 in each case.
struct Im2colCase {
    int64_t K, C, T, N;
    int s0, p0, d0;
    Type type;
};

TEST_F(ConvTest, Im2colOrdersTapsWithinChannels) {
    const Im2colCase cases[] = {
        {3, 2, 10, 1, 1, 1, 1, Type::F32},
        {4, 3, 17, 2, 2, 3, 2, Type::F32},
        {7, 2, 30, 1, 3, 9, 3, Type::F16},
    };
    for (const Im2colCase& c : cases) {
        SCOPED_TRACE("K=" + std::to_string(c.K) + " s0=" + std::to_string(c.s0) + " d0=" + std::to_string(c.d0));
        std::vector<float> w, x;
        // im2col takes the kernel for its extents K and C. The values in w play no part in the
        // expected output.
        Tensor* a = random_tensor(Type::F16, c.K, c.C, 5, w);
        Tensor* b = random_tensor(Type::F32, c.T, c.C, c.N, x);
        Tensor* out = tensor::im2col(ctx, a, b, c.s0, 0, c.p0, 0, c.d0, 0, false, c.type);
        const int64_t T_out = out_len(c.T, c.K, c.s0, c.p0, c.d0);
        ASSERT_EQ(out->ne[0], c.K * c.C);
        ASSERT_EQ(out->ne[1], T_out);
        const std::vector<float> y = run(out, 3);
        for (int64_t n = 0; n < c.N; ++n) {
            for (int64_t t = 0; t < T_out; ++t) {
                for (int64_t ch = 0; ch < c.C; ++ch) {
                    for (int64_t k = 0; k < c.K; ++k) {
                        // With K=3 and p0=1, frame 0 starts at -1, so its first tap is padding and
                        // must be written as 0, not left unset.
                        const int64_t idx = t * c.s0 + k * c.d0 - c.p0;
                        float ref = idx >= 0 && idx < c.T ? x[(n * c.C + ch) * c.T + idx] : 0.0f;
                        // The expected value takes the same trip through F16 as the output, which
                        // makes an exact comparison possible.
                        if (c.type == Type::F16) ref = tensor::fp16_to_fp32(tensor::fp32_to_fp16(ref));
                        // Within one output frame the K taps of a channel lie side by side, and
                        // the channels follow each other. With K=3 and C=2, channel 1 tap 0 is at
                        // position 3.
                        ASSERT_EQ(y[(n * T_out + t) * c.K * c.C + k + ch * c.K], ref) << "n=" << n << " t=" << t;
                    }
                }
            }
        }
    }
}

// There is one filter per channel, so the weights are [K, 1, C] and a single channel count
// describes both input and output.
struct DwCase {
    int64_t K, C, T;
    int s0, p0, d0;
    Type type;
    bool bias = false;
};

TEST_F(ConvTest, DepthwiseMatchesReference) {
    const DwCase cases[] = {
        {7, 3, 50, 1, 3, 1, Type::F32},      // "same" padding
        {7, 4, 9000, 1, 27, 9, Type::F16, true},  // several time blocks, dilation 9, bias
        {7, 2, 40, 1, 0, 3, Type::BF16},     // no padding: output shorter than input
        {3, 2, 5, 1, 4, 1, Type::F32},       // padding wider than the input
        {5, 3, 101, 2, 2, 2, Type::F32, true},  // strided, bias
    };
    for (SimdLevel level : tensor::test::simd_levels()) {
        tensor::cpu::set_simd_level(level);
        for (const DwCase& c : cases) {
            SCOPED_TRACE(std::string(tensor::cpu::simd_level_name(level)) + " T=" + std::to_string(c.T) +
                         " d0=" + std::to_string(c.d0) + " s0=" + std::to_string(c.s0));
            std::vector<float> w, x;
            Tensor* a = random_tensor(c.type, c.K, 1, c.C, w);
            Tensor* b = random_tensor(Type::F32, c.T, c.C, 1, x);
            std::vector<float> bias(size_t(c.C), 0.0f);
            Tensor* bt = c.bias ? random_tensor(Type::F32, c.C, 1, 1, bias) : nullptr;
            Tensor* out = tensor::conv_1d_dw(ctx, a, b, c.s0, c.p0, c.d0, bt);
            const int64_t T_out = out_len(c.T, c.K, c.s0, c.p0, c.d0);
            ASSERT_EQ(out->ne[0], T_out);
            ASSERT_EQ(out->ne[1], c.C);
            const std::vector<float> y = run(out, 1);
            for (int64_t ch = 0; ch < c.C; ++ch) {
                for (int64_t t = 0; t < T_out; ++t) {
                    // Each output channel reads just its own input channel and its own K weights,
                    // so the tolerance below scales with K and not with the channel count.
                    double ref = bias[ch];
                    for (int64_t k = 0; k < c.K; ++k) {
                        const int64_t idx = t * c.s0 + k * c.d0 - c.p0;
                        if (idx >= 0 && idx < c.T) ref += double(w[ch * c.K + k]) * x[ch * c.T + idx];
                    }
                    ASSERT_NEAR(y[ch * T_out + t], ref, 1e-6 * double(c.K)) << "c=" << ch << " t=" << t;
                }
            }
            const std::vector<float> y8 = run(out, 8);
            EXPECT_EQ(std::memcmp(y.data(), y8.data(), y.size() * sizeof(float)), 0);
        }
    }
}

// The weight extents are [K, C_out, C_in], with the channels in the opposite order to conv_1d.
struct TransposeCase {
    int64_t K, C_out, C_in, T;
    int s0;
    Type type;
    bool bias = false;
};

TEST_F(ConvTest, TransposedMatchesReference) {
    const TransposeCase cases[] = {
        {4, 5, 3, 7, 2, Type::F32},        // K = 2*s0, the upsampling shape
        {3, 2, 4, 6, 4, Type::F32},        // s0 > K leaves zero gaps
        {1, 3, 2, 5, 1, Type::F32},        // pointwise
        {16, 13, 33, 300, 8, Type::F16, true},  // channels off the tile size, several time blocks, bias
        {10, 9, 70, 600, 5, Type::F32},
        {4, 80, 1024, 20, 2, Type::F16, true},  // wide channels: weight groups that share each strip's panel
    };
    for (SimdLevel level : tensor::test::simd_levels()) {
        tensor::cpu::set_simd_level(level);
        for (const TransposeCase& c : cases) {
            SCOPED_TRACE(std::string(tensor::cpu::simd_level_name(level)) + " K=" + std::to_string(c.K) +
                         " s0=" + std::to_string(c.s0) + " T=" + std::to_string(c.T));
            std::vector<float> w, x;
            Tensor* a = random_tensor(c.type, c.K, c.C_out, c.C_in, w);
            Tensor* b = random_tensor(Type::F32, c.T, c.C_in, 1, x);
            std::vector<float> bias(size_t(c.C_out), 0.0f);
            Tensor* bt = c.bias ? random_tensor(Type::F32, c.C_out, 1, 1, bias) : nullptr;
            Tensor* out = tensor::conv_transpose_1d(ctx, a, b, c.s0, 0, 1, bt);
            // The last input frame starts writing at (T - 1) * s0 and covers K samples. For T=7,
            // s0=2, K=4 that is 12 + 4 = 16.
            const int64_t U = (c.T - 1) * c.s0 + c.K;
            ASSERT_EQ(out->ne[0], U);
            ASSERT_EQ(out->ne[1], c.C_out);

            std::vector<double> ref(size_t(U * c.C_out), 0.0);
            for (int64_t o = 0; o < c.C_out; ++o) {
                // The bias goes in once per output sample, before the products are added. Adding
                // it inside the frame loop would count it again wherever kernels overlap. With
                // s0=4 and K=3, the gap samples 3, 7 and so on receive no product and keep this
                // start value.
                std::fill_n(ref.begin() + o * U, U, double(bias[o]));
                for (int64_t t = 0; t < c.T; ++t) {
                    for (int64_t k = 0; k < c.K; ++k) {
                        for (int64_t i = 0; i < c.C_in; ++i) {
                            // The reference scatters: input frame t adds its scaled kernel to
                            // samples t * s0 to t * s0 + K - 1, and overlapping frames accumulate.
                            ref[o * U + t * c.s0 + k] += double(w[(i * c.C_out + o) * c.K + k]) * x[i * c.T + t];
                        }
                    }
                }
            }
            const std::vector<float> y = run(out, 1);
            // At most K / s0 frames, rounded up, overlap on one sample, each with C_in products.
            // K=10, s0=5 and 70 channels give 140 terms and a tolerance of 1.4e-4.
            const double terms = double(c.C_in) * double((c.K + c.s0 - 1) / c.s0);
            for (size_t j = 0; j < ref.size(); ++j) ASSERT_NEAR(y[j], ref[j], 1e-6 * terms) << "index " << j;
            const std::vector<float> y8 = run(out, 8);
            EXPECT_EQ(std::memcmp(y.data(), y8.data(), y.size() * sizeof(float)), 0);
        }
    }
}

}  // namespace
