/*
 * Checks tensor::conv_1d in three ways: against a plain nested loop in double precision, against
 * the same result built from other tensor ops, and on inputs it has to refuse. Each test builds
 * its operands in the fixture's context, asks the builder for an output node and calls run to get
 * the values as floats. Numeric tolerances are used where the order of additions may differ, and
 * byte comparison where a fused op or another thread count must not change the rounding. Bad
 * arguments show up at build time as a poison tensor, so those checks run nothing.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "test_graph.h"

namespace {

using tensor::Tensor;
using tensor::Type;
using tensor::cpu::SimdLevel;

class Conv1dTest : public tensor::test::OpTest {
protected:
    Conv1dTest() : OpTest(size_t(64) << 20) {}
};

// The weights are built as [K, C_in, C_out] and the input as [T, C_in, N], with the first extent
// varying fastest in memory. A row that ends at the type leaves bias false and runs without a bias
// tensor.
struct Conv1dCase {
    int64_t K, C_in, C_out, T, N;
    int s0, p0, d0;
    Type type;
    bool bias = false;
};

TEST_F(Conv1dTest, MatchesReference) {
    const Conv1dCase cases[] = {
        {1, 16, 24, 300, 1, 1, 0, 1, Type::F16, true},  // pointwise, channels off every tile size
        {7, 5, 1, 700, 1, 1, 0, 1, Type::F32},      // one output channel, several frame ranges
        {7, 3, 9, 90, 2, 1, 3, 1, Type::BF16, true},  // padded edges, two batches
        {16, 4, 8, 203, 1, 8, 0, 1, Type::F16},     // downsampling stride
        {3, 6, 5, 80, 1, 2, 1, 3, Type::F32},       // stride and dilation together
        {7, 2, 3, 5, 1, 1, 9, 2, Type::F32},        // padding wider than the input
        {1, 300, 70, 512, 1, 1, 0, 1, Type::F16, true},  // strips read in place, a short last one, a partial block
        {1, 2048, 100, 60, 1, 1, 0, 1, Type::F16},  // wide channels: one panel shared by many groups
        {16, 400, 40, 400, 1, 8, 0, 1, Type::F16},  // the same for a strided kernel
    };
    for (SimdLevel level : tensor::test::simd_levels()) {
        tensor::cpu::set_simd_level(level);
        for (const Conv1dCase& c : cases) {
            SCOPED_TRACE(std::string(tensor::cpu::simd_level_name(level)) + " K=" + std::to_string(c.K) +
                         " T=" + std::to_string(c.T) + " s0=" + std::to_string(c.s0));
            std::vector<float> w, x;
            // The reference reads the weights back from w. The tolerance below is far tighter than
            // F16 or BF16 rounding, so w has to hold the values after rounding to c.type.
            Tensor* a = random_tensor(c.type, c.K, c.C_in, c.C_out, w);
            Tensor* b = random_tensor(Type::F32, c.T, c.C_in, c.N, x);
            // Starts as zeros so the reference can add bias[o] in every case. With c.bias set,
            // random_tensor replaces the zeros with the real values.
            std::vector<float> bias(size_t(c.C_out), 0.0f);
            Tensor* bt = c.bias ? random_tensor(Type::F32, c.C_out, 1, 1, bias) : nullptr;
            Tensor* out = tensor::conv_1d(ctx, a, b, c.s0, c.p0, c.d0, bt);
            // A kernel spans d0 * (K - 1) + 1 input frames. For K=16, T=203, s0=8 and no padding
            // this gives (203 - 15 - 1) / 8 + 1 = 24 frames; the division drops the incomplete
            // last step.
            const int64_t T_out = (c.T + 2 * c.p0 - c.d0 * (c.K - 1) - 1) / c.s0 + 1;
            // The shape is asserted before the loops because they index y with T_out, C_out and N.
            ASSERT_EQ(out->ne[0], T_out);
            ASSERT_EQ(out->ne[1], c.C_out);
            ASSERT_EQ(out->ne[2], c.N);
            const std::vector<float> y = run(out, 1);
            for (int64_t n = 0; n < c.N; ++n) {
                for (int64_t o = 0; o < c.C_out; ++o) {
                    for (int64_t t = 0; t < T_out; ++t) {
                        double ref = bias[o];
                        for (int64_t i = 0; i < c.C_in; ++i) {
                            for (int64_t k = 0; k < c.K; ++k) {
                                // Taps that land in the padding are skipped, which equals reading
                                // zeros there. With T=5, p0=9 and d0=2, output frame 0 reaches
                                // from -9 to 3, and just k=5 (idx 1) and k=6 (idx 3) hit real
                                // input.
                                const int64_t idx = t * c.s0 + k * c.d0 - c.p0;
                                if (idx < 0 || idx >= c.T) continue;
                                ref += double(w[(o * c.C_in + i) * c.K + k]) * x[(n * c.C_in + i) * c.T + idx];
                            }
                        }
                        // The allowed error grows with the K * C_in products in each sum: 1.6e-5
                        // for 16 terms, about 2e-3 for 2048.
                        ASSERT_NEAR(y[(n * c.C_out + o) * T_out + t], ref, 1e-6 * double(c.K * c.C_in))
                            << "n=" << n << " o=" << o << " t=" << t;
                    }
                }
            }
            // Compared as bytes, not with a tolerance: how the work is split between threads must
            // not alter a single bit.
            const std::vector<float> y8 = run(out, 8);
            EXPECT_EQ(std::memcmp(y.data(), y8.data(), y.size() * sizeof(float)), 0);
        }
    }
}

TEST_F(Conv1dTest, EqualsIm2colThenMatrixProductOnAPermutedInput) {
    std::vector<float> w, x;
    Tensor* a = random_tensor(Type::F32, 3, 4, 6, w);
    Tensor* src = random_tensor(Type::F32, 4, 40, 1, x);
    Tensor* b = tensor::transpose(ctx, src);  // [40, 4] with strided frames
    // The direct path gets the strided view itself, while im2col below gets a contiguous copy, so
    // this also covers reading frames that are not adjacent in memory.
    Tensor* direct = tensor::conv_1d(ctx, a, b, 1, 1, 2);
    Tensor* patches = tensor::im2col(ctx, a, tensor::cont(ctx, b), 1, 0, 1, 0, 2, 0, false, Type::F32);
    // Each patch holds 3 * 4 = 12 values, so the weights are flattened to 12 per output channel
    // and one dot product gives one output sample. The product has channels first, hence the
    // transpose before comparing with the [frames, channels] layout of conv_1d.
    Tensor* product = tensor::mul_mat(ctx, tensor::reshape_2d(ctx, a, 12, 6), patches);
    Tensor* reference = tensor::cont(ctx, tensor::transpose(ctx, product));
    const std::vector<float> y = run(direct, 2);
    const std::vector<float> r = run(reference, 2);
    ASSERT_EQ(y.size(), r.size());
    for (size_t i = 0; i < y.size(); ++i) EXPECT_NEAR(y[i], r[i], 1e-5) << i;
}

// The bias rounds as an add after the convolution would, wherever the tiles end.
TEST_F(Conv1dTest, BiasEqualsAnAddAfterTheConvolution) {
    std::vector<float> w, x, bias;
    Tensor* a = random_tensor(Type::F16, 1, 40, 21, w);
    Tensor* b = random_tensor(Type::F32, 1000, 40, 1, x);
    Tensor* bt = random_tensor(Type::F32, 21, 1, 1, bias);
    const std::vector<float> fused = run(tensor::conv_1d(ctx, a, b, 1, 0, 1, bt), 3);
    // The bias becomes [1, 21] so that add repeats one value along all the frames of a channel; as
    // [21] it would line up with the frames instead.
    const std::vector<float> added = run(tensor::add(ctx, tensor::conv_1d(ctx, a, b, 1, 0, 1),
                                                     tensor::reshape_2d(ctx, bt, 1, 21)), 3);
    ASSERT_EQ(fused.size(), added.size());
    EXPECT_EQ(std::memcmp(fused.data(), added.data(), fused.size() * sizeof(float)), 0);
}

// The activation applied as tiles are written has the bits of a snake node after the convolution, on
// full and partial tiles, strided kernels and batches.
TEST_F(Conv1dTest, SnakeEqualsASnakeAfterTheConvolution) {
    struct Case {
        int64_t K, C_in, C_out, T, N;
        int s0, p0;
    };
    for (const Case& c : {Case{1, 40, 21, 1000, 1, 1, 0}, Case{7, 6, 16, 130, 2, 2, 3}}) {
        std::vector<float> w, x, bias, alpha;
        Tensor* a = random_tensor(Type::F16, c.K, c.C_in, c.C_out, w);
        Tensor* b = random_tensor(Type::F32, c.T, c.C_in, c.N, x);
        Tensor* bt = random_tensor(Type::F32, c.C_out, 1, 1, bias);
        Tensor* at = tensor::new_tensor_1d(ctx, Type::F32, c.C_out);
        // Snake divides by alpha plus eps, so alpha is drawn from a positive range well away from
        // zero.
        tensor::test::fill_random(at, rng, 0.2f, 3.0f);
        const std::vector<float> fused = run(tensor::conv_1d_snake(ctx, a, b, c.s0, c.p0, 1, bt, at, 1e-9f), 3);
        Tensor* conv = tensor::conv_1d(ctx, a, b, c.s0, c.p0, 1, bt);
        const std::vector<float> apart = run(tensor::snake(ctx, conv, at, 1e-9f), 3);
        ASSERT_EQ(fused.size(), apart.size());
        EXPECT_EQ(std::memcmp(fused.data(), apart.data(), fused.size() * sizeof(float)), 0) << "K=" << c.K;
    }
    std::vector<float> w, x;
    Tensor* a = random_tensor(Type::F16, 1, 4, 3, w);
    Tensor* b = random_tensor(Type::F32, 10, 4, 1, x);
    // Without an alpha there is nothing to fuse, so the builder refuses. The next call passes 4
    // alphas for 3 output channels; 4 matches the input channels, which shows that the output
    // width is what counts.
    EXPECT_TRUE(tensor::is_poison(tensor::conv_1d_snake(ctx, a, b, 1, 0, 1, nullptr, nullptr, 1e-9f)));
    EXPECT_TRUE(tensor::is_poison(
        tensor::conv_1d_snake(ctx, a, b, 1, 0, 1, nullptr, tensor::new_tensor_1d(ctx, Type::F32, 4), 1e-9f)));
}

TEST_F(Conv1dTest, RefusesMismatchedShapes) {
    std::vector<float> w, x;
    Tensor* a = random_tensor(Type::F32, 3, 4, 2, w);
    Tensor* b = random_tensor(Type::F32, 10, 5, 1, x);
    EXPECT_TRUE(tensor::is_poison(tensor::conv_1d(ctx, a, b, 1, 0, 1)));
    Tensor* b4 = random_tensor(Type::F32, 10, 4, 1, x);
    // A stride of 0 would divide by zero in the output length.
    EXPECT_TRUE(tensor::is_poison(tensor::conv_1d(ctx, a, b4, 0, 0, 1)));
    EXPECT_TRUE(tensor::is_poison(tensor::conv_1d(ctx, a, tensor::cast(ctx, b4, Type::F16), 1, 0, 1)));
    // Two frames cannot hold a kernel of three: (2 - 2 - 1) / 1 + 1 = 0 output frames.
    Tensor* short_input = random_tensor(Type::F32, 2, 4, 1, x);
    EXPECT_TRUE(tensor::is_poison(tensor::conv_1d(ctx, a, short_input, 1, 0, 1)));
    std::vector<float> v;
    // The bias needs one F32 value per output channel, here 2. Three values fail on length, the
    // next call fails on type alone, and the last one shows that a matching bias is accepted.
    EXPECT_TRUE(tensor::is_poison(tensor::conv_1d(ctx, a, b4, 1, 0, 1, random_tensor(Type::F32, 3, 1, 1, v))));
    EXPECT_TRUE(tensor::is_poison(tensor::conv_1d(ctx, a, b4, 1, 0, 1, random_tensor(Type::F16, 2, 1, 1, v))));
    EXPECT_FALSE(tensor::is_poison(tensor::conv_1d(ctx, a, b4, 1, 0, 1, random_tensor(Type::F32, 2, 1, 1, v))));
}

}  // namespace
