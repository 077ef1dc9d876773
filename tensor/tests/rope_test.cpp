/*
 * Checks rotary position embedding against a double-precision reference and checks that the thread
 * count leaves the result's bits alone. The parameterised test builds one operation, runs it on
 * one thread, compares each row with reference_row, then repeats the run on four threads. The
 * second test rewrites one factor tensor in place and changes the base, so angles kept from an
 * earlier operation would show up as wrong values. Both tests pass the same parameters to the
 * operation and, through RopeArgs, to the reference; the two sets must stay in step.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "test_graph.h"

namespace {

using tensor::Tensor;
using tensor::Type;

// One parameter set; factors says whether the operation gets a tensor of frequency factors or a
// null one.
struct Case {
    const char* name;
    int mode;
    bool factors;
    Type type;
};

class RopeTest : public tensor::test::OpTest, public ::testing::WithParamInterface<Case> {};

// The factors pointer may be null, which stands for a divisor of 1 everywhere; otherwise it must
// hold n_dims / 2 values, one for each rotated pair.
struct RopeArgs {
    int n_dims, mode;
    float freq_base, freq_scale, attn_factor;
    const float* factors;
};

// One row of width D at position p, in double from the F32 angle the library defines: the
// frequency power is a running F32 product.
std::vector<double> reference_row(const float* x, int64_t D, int32_t p, const RopeArgs& r) {
    // Starting from a copy of x leaves the elements from n_dims onwards unrotated.
    std::vector<double> y(x, x + D);
    // With base 10000 and n_dims 16 this is 10000^(-1/8), about 0.316, so pair 2 turns at a tenth
    // of the speed of pair 0.
    const float theta_scale = std::pow(r.freq_base, -2.0f / float(r.n_dims));
    float theta_base = float(p);
    const int half = r.n_dims / 2;
    for (int i = 0; i < half; ++i) {
        const float f = r.factors ? r.factors[i] : 1.0f;
        // The angle is rounded in F32 before it is widened. Around 10000 an F32 step is about
        // 0.001, so an angle computed in double would differ by far more than the 1e-6 the tests
        // allow.
        const double theta = double(r.freq_scale * (theta_base / f));
        const double c = std::cos(theta) * r.attn_factor, s = std::sin(theta) * r.attn_factor;
        // With half = 8, pair 3 is elements 3 and 11 in NEOX mode and elements 6 and 7 otherwise.
        const int j0 = r.mode == tensor::ROPE_TYPE_NEOX ? i : 2 * i;
        const int j1 = r.mode == tensor::ROPE_TYPE_NEOX ? i + half : 2 * i + 1;
        // Both outputs read from x, not y, so the second still sees the unrotated first element.
        y[j0] = x[j0] * c - double(x[j1]) * s;
        y[j1] = x[j0] * s + double(x[j1]) * c;
        theta_base *= theta_scale;
    }
    return y;
}

TEST_P(RopeTest, MatchesReferenceAtLargePositions) {
    const Case& c = GetParam();
    // D exceeds the 16 rotated dimensions, so each row has a tail of four elements that must come
    // through unchanged.
    const int64_t D = 20, H = 3, T = 5;
    // Position 0 has a zero angle, which leaves only the attention factor's scaling; the large
    // positions expose rounding differences in the angle.
    const int32_t positions[T] = {0, 1, 777, 30000, 32767};
    const float factors[] = {1.0f, 1.5f, 2.0f, 4.0f, 8.0f, 16.0f, 32.0f, 1.25f};
    const RopeArgs args{16, c.mode, 10000.0f, 0.5f, 0.7f, c.factors ? factors : nullptr};

    Tensor* a = tensor::new_tensor_3d(ctx, c.type, D, H, T);
    // The exact tail comparison needs x to hold the values as the tensor's type stores them, F16
    // rounding included.
    const std::vector<float> x = tensor::test::fill_random(a, 7);
    Tensor* pos = tensor::new_tensor_1d(ctx, Type::I32, T);
    std::memcpy(pos->data, positions, sizeof(positions));
    Tensor* f = nullptr;
    if (c.factors) {
        f = tensor::new_tensor_1d(ctx, Type::F32, 8);
        std::memcpy(f->data, factors, sizeof(factors));
    }
    Tensor* out = tensor::rope_ext(ctx, a, pos, f, args.n_dims, c.mode, 4096, args.freq_base, args.freq_scale, 0.0f,
                                   args.attn_factor, 32.0f, 1.0f);
    ASSERT_EQ(out->type, c.type);

    const std::vector<float> y = run(out, 1);
    // Rounding a result between 1 and 2 to F16 alone can move it by 2^-11, about 0.0005, hence the
    // wider bound.
    const double tol = c.type == Type::F16 ? 1e-3 : 1e-6;
    for (int64_t t = 0; t < T; ++t) {
        for (int64_t h = 0; h < H; ++h) {
            const int64_t base = (t * H + h) * D;
            const std::vector<double> ref = reference_row(&x[base], D, positions[t], args);
            for (int64_t j = 0; j < D; ++j) {
                if (j >= args.n_dims) {
                    ASSERT_EQ(y[base + j], x[base + j]) << "tail t=" << t << " h=" << h << " j=" << j;
                } else {
                    ASSERT_NEAR(y[base + j], ref[j], tol) << "t=" << t << " h=" << h << " j=" << j;
                }
            }
        }
    }
    const std::vector<float> y4 = run(out, 4);
    EXPECT_EQ(std::memcmp(y.data(), y4.data(), y.size() * sizeof(float)), 0);
}

// Angles are remembered between operations: new frequency factors in the same tensor, or another
// frequency base, must not reuse the earlier ones.
TEST(Rope, ChangedParametersNeverReuseEarlierAngles) {
    tensor::test::DataContext ctx;
    const int64_t D = 8, T = 2;
    const int32_t positions[T] = {3, 900};
    Tensor* a = tensor::new_tensor_3d(ctx, Type::F32, D, 1, T);
    const std::vector<float> x = tensor::test::fill_random(a, 5);
    Tensor* pos = tensor::new_tensor_1d(ctx, Type::I32, T);
    std::memcpy(pos->data, positions, sizeof(positions));
    Tensor* f = tensor::new_tensor_1d(ctx, Type::F32, 4);
    // The sets differ only in the last factor, so a check of the first few would miss the change.
    // At position 900 and base 10000 the last pair's angle goes from 0.9 / 4 = 0.225 to 0.9 / 5 =
    // 0.18.
    const float factor_sets[2][4] = {{1.0f, 2.0f, 3.0f, 4.0f}, {1.0f, 2.0f, 3.0f, 5.0f}};
    for (float base : {10000.0f, 500.0f}) {
        for (const float* factors : factor_sets) {
            // The tensor and its address stay the same; only the contents change.
            std::memcpy(f->data, factors, 4 * sizeof(float));
            Tensor* out = tensor::rope_ext(ctx, a, pos, f, int(D), tensor::ROPE_TYPE_NEOX, 4096, base, 1.0f, 0.0f,
                                           1.0f, 32.0f, 1.0f);
            ASSERT_EQ(tensor::test::compute(ctx, out, 1), tensor::Status::SUCCESS);
            const RopeArgs args{int(D), tensor::ROPE_TYPE_NEOX, base, 1.0f, 1.0f, factors};
            for (int64_t t = 0; t < T; ++t) {
                const std::vector<double> ref = reference_row(&x[size_t(t * D)], D, positions[t], args);
                for (int64_t j = 0; j < D; ++j) {
                    ASSERT_NEAR(tensor::test::at(out, j, 0, t), ref[size_t(j)], 1e-6) << "base " << base;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, RopeTest,
                         ::testing::Values(Case{"norm_f32", tensor::ROPE_TYPE_NORM, false, Type::F32},
                                           Case{"neox_f32", tensor::ROPE_TYPE_NEOX, false, Type::F32},
                                           Case{"norm_factors_f32", tensor::ROPE_TYPE_NORM, true, Type::F32},
                                           Case{"neox_factors_f32", tensor::ROPE_TYPE_NEOX, true, Type::F32},
                                           Case{"norm_f16", tensor::ROPE_TYPE_NORM, false, Type::F16},
                                           Case{"neox_factors_f16", tensor::ROPE_TYPE_NEOX, true, Type::F16}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
