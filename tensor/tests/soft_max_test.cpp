/*
 * Checks softmax with and without a mask against values computed in double. The parameterised test
 * varies the mask's type and plane counts and compares every row through expect_reference, which
 * reads the mask from a plain F32 copy. The remaining tests cover thread counts, fully masked
 * rows, an empty mask and logits too large to exponentiate directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "test_graph.h"

namespace {

using tensor::Tensor;
using tensor::Type;
using tensor::cpu::SimdLevel;
using tensor::test::fill_random;

constexpr float NEG_INF = -std::numeric_limits<float>::infinity();

class SoftMaxTest : public tensor::test::OpTest {};

// Mask element (j, r, mh, ms) of a [n, R, M2, M3] mask kept as F32.
struct MaskValues {
    std::vector<float> v;
    int64_t n, R, M2, M3;
    // The element index j runs fastest, then row, head plane and outer plane. With n = 37, R = 8
    // and M2 = 2, element (3, 2, 1, 0) is at (8 + 2) * 37 + 3 = 373.
    float at(int64_t j, int64_t r, int64_t mh, int64_t ms) const { return v[((ms * M2 + mh) * R + r) * n + j]; }
};

// y against softmax(scale*x + mask) computed in double, row by row.
void expect_reference(const std::vector<float>& y, const float* x, const MaskValues& mask, float scale, int64_t n,
                      int64_t rows, int64_t H, int64_t S) {
    for (int64_t s = 0; s < S; ++s) {
        for (int64_t h = 0; h < H; ++h) {
            for (int64_t r = 0; r < rows; ++r) {
                const int64_t base = ((s * H + h) * rows + r) * n;
                std::vector<double> z(static_cast<size_t>(n));
                double max = -INFINITY, sum = 0.0;
                for (int64_t j = 0; j < n; ++j) {
                    // Mask planes repeat by modulo: with M2 = 1 all heads share plane 0, and with
                    // M2 = 2 heads 0 and 2 use plane 0 while heads 1 and 3 use plane 1.
                    z[j] = double(scale) * x[base + j] + mask.at(j, r, h % mask.M2, s % mask.M3);
                    max = std::max(max, z[j]);
                }
                // Subtracting the maximum makes the largest term exactly 1, so nothing overflows
                // and the sum is at least 1. This needs one unmasked element in the row; if all
                // were -inf, the difference would be NaN.
                for (int64_t j = 0; j < n; ++j) sum += std::exp(z[j] - max);
                for (int64_t j = 0; j < n; ++j) {
                    const double ref = std::exp(z[j] - max) / sum;
                    // The bound is relative, so small probabilities are checked as closely as
                    // large ones. A masked element has ref = 0, which leaves only the 1e-30.
                    ASSERT_NEAR(y[base + j], ref, 1e-5 * ref + 1e-30) << "s=" << s << " h=" << h << " r=" << r;
                }
            }
        }
    }
}

// M2 and M3 are the mask's plane counts, which must divide the 4 heads and 2 outer planes of the
// test's input.
struct Case {
    const char* name;
    Type mask_type;
    int64_t M2, M3;
};

class SoftMaxMaskTest : public SoftMaxTest, public ::testing::WithParamInterface<Case> {};

TEST_P(SoftMaxMaskTest, MatchesReferenceAndIgnoresPaddingRows) {
    const Case& c = GetParam();
    // The mask has R = 8 rows for 5 rows of logits, so rows 5 to 7 are padding.
    const int64_t n = 37, rows = 5, H = 4, S = 2, R = 8;
    // Brings logits of up to 40 in size down to 5, so a row's result is not decided by a single
    // element.
    const float scale = 0.125f;
    Tensor* a = tensor::new_tensor_4d(ctx, Type::F32, n, rows, H, S);
    fill_random(a, 1, -40.0f, 40.0f);

    MaskValues mask{tensor::test::random_values(size_t(n * R * c.M2 * c.M3), 2, -3.0f, 3.0f), n, R, c.M2, c.M3};
    // Since 37 is not a multiple of 5, the masked positions shift from row to row: 0, 5, 10 in the
    // first, 3, 8, 13 in the second. Each row keeps unmasked elements.
    for (size_t i = 0; i < mask.v.size(); i += 5) mask.v[i] = NEG_INF;
    for (int64_t ms = 0; ms < c.M3; ++ms) {
        for (int64_t mh = 0; mh < c.M2; ++mh) {
            for (int64_t r = rows; r < R; ++r) {
                for (int64_t j = 0; j < n; ++j) {
                    // A NaN from any padding row that was read would spread through the sum and
                    // fail the comparison.
                    mask.v[((ms * c.M2 + mh) * R + r) * n + j] = std::numeric_limits<float>::quiet_NaN();
                }
            }
        }
    }
    Tensor* m = tensor::new_tensor_4d(ctx, c.mask_type, n, R, c.M2, c.M3);
    // The reference reads mask.v after this call, so it must hold the values as the mask's type
    // stores them. Rounding to F16 can move a value between 2 and 3 by about 0.001, far beyond the
    // 1e-5 allowed.
    tensor::test::fill_rounded(m, mask.v);

    Tensor* out = tensor::soft_max_ext(ctx, a, m, scale, 0.0f);
    // Points into the input's own storage, so the operation must leave its input unchanged across
    // the runs.
    const float* x = static_cast<const float*>(a->data);
    for (SimdLevel level : tensor::test::simd_levels()) {
        tensor::cpu::set_simd_level(level);
        SCOPED_TRACE(tensor::cpu::simd_level_name(level));
        expect_reference(run(out, 1), x, mask, scale, n, rows, H, S);
    }
}

INSTANTIATE_TEST_SUITE_P(Masks, SoftMaxMaskTest,
                         ::testing::Values(Case{"f32_per_plane", Type::F32, 4, 2},
                                           Case{"f32_broadcast", Type::F32, 1, 1},
                                           Case{"f16_heads_broadcast", Type::F16, 1, 2},
                                           Case{"f16_per_head", Type::F16, 2, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SoftMaxTest, ThreadCountDoesNotChangeBits) {
    const int64_t n = 300, rows = 40, H = 8;
    Tensor* a = tensor::new_tensor_3d(ctx, Type::F32, n, rows, H);
    fill_random(a, 4, -20.0f, 20.0f);
    // The mask has 64 rows for 40 rows of logits; the spare ones are not needed.
    Tensor* m = tensor::new_tensor_2d(ctx, Type::F16, n, 64);
    fill_random(m, 5, -2.0f, 0.0f);
    Tensor* out = tensor::soft_max_ext(ctx, a, m, 0.3f, 0.0f);
    const std::vector<float> y1 = run(out, 1);
    const std::vector<float> y8 = run(out, 8);
    EXPECT_EQ(std::memcmp(y1.data(), y8.data(), y1.size() * sizeof(float)), 0);
}

TEST_F(SoftMaxTest, RowMaskedEverywhereGivesZeros) {
    const int64_t n = 6;
    Tensor* a = tensor::new_tensor_2d(ctx, Type::F32, n, 2);
    fill_random(a, 3);
    Tensor* m = tensor::new_tensor_2d(ctx, Type::F32, n, 2);
    float* mv = static_cast<float*>(m->data);
    for (int64_t j = 0; j < n; ++j) {
        // With the whole first row at -inf the plain formula would give NaN; exact zeros are
        // required instead.
        mv[j] = NEG_INF;
        mv[n + j] = j == 2 ? NEG_INF : 0.0f;
    }
    const std::vector<float> y = run(tensor::soft_max_ext(ctx, a, m, 1.0f, 0.0f), 1);
    double second_row = 0.0;
    for (int64_t j = 0; j < n; ++j) {
        EXPECT_EQ(y[j], 0.0f);
        second_row += y[n + j];
    }
    EXPECT_EQ(y[n + 2], 0.0f);
    // Masking one element must leave the other five sharing the full probability.
    EXPECT_NEAR(second_row, 1.0, 1e-6);
}

TEST_F(SoftMaxTest, MaskWithoutPlanesIsRefused) {
    Tensor* a = tensor::new_tensor_3d(ctx, Type::F32, 6, 2, 2);
    // With zero planes there is no mask row for any head to use, so the node must be poisoned when
    // it is built.
    Tensor* m = tensor::new_tensor_3d(ctx, Type::F32, 6, 2, 0);
    EXPECT_TRUE(tensor::is_poison(tensor::soft_max_ext(ctx, a, m, 1.0f, 0.0f)));
}

TEST_F(SoftMaxTest, WithoutMaskLargeLogitsStayFinite) {
    Tensor* a = tensor::new_tensor_1d(ctx, Type::F32, 3);
    float* x = static_cast<float*>(a->data);
    // exp(1000) overflows even a double, so the maximum has to be subtracted first. That leaves 0,
    // -1 and -2000: about 0.731, 0.269, and a term that underflows to exactly zero.
    x[0] = 1000.0f;
    x[1] = 999.0f;
    x[2] = -1000.0f;
    const std::vector<float> y = run(tensor::soft_max(ctx, a), 1);
    const double e = std::exp(-1.0);
    EXPECT_NEAR(y[0], 1.0 / (1.0 + e), 1e-6);
    EXPECT_NEAR(y[1], e / (1.0 + e), 1e-6);
    EXPECT_EQ(y[2], 0.0f);
}

}  // namespace
