/*
 * Checks that the fused residual unit gives exactly the bits of the separate operations it
 * replaces. The fixture makes random operands and builds either the chain of single operations or
 * the fused node from them, so both graphs read the same tensors. The tests then extend the unit,
 * first with a following activation, then with a pointwise convolution and its activation, and
 * compare whole outputs with memcmp at each SIMD level and with different thread counts. The last
 * test passes operands that do not fit and expects poisoned results, without computing anything.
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

// Both sides of a comparison must use the same epsilon, since the results are compared bit for
// bit.
constexpr float kEps = 1e-9f;

// Holds the operand and graph builders, so that the fused and the separate form are always given
// the same tensors in the same roles.
class SnakeResidualUnitTest : public tensor::test::OpTest {
protected:
    // Either bias may be null, which means that convolution has none.
    struct Operands {
        Tensor *x, *alpha1, *dw, *dw_bias, *alpha2, *p, *p_bias;
    };

    // Random operands; x is the first T frames of a longer signal when `strided`, as a cropped
    // convolution output is.
    Operands operands(int64_t T, int64_t C, int64_t K, Type type, bool biases, bool strided) {
        // Only receives the generated values, which are not needed here because the comparison is
        // between two graphs.
        std::vector<float> v;
        Operands o{};
        Tensor* signal = random_tensor(Type::F32, T + (strided ? 9 : 0), C, 1, v);
        // The view keeps the longer signal's channel stride: with T = 2100 consecutive channels
        // start 2109 floats apart, so code that assumes packed channels would read the wrong
        // frames.
        o.x = strided ? tensor::view_2d(ctx, signal, T, C, signal->nb[1], 0) : tensor::reshape_2d(ctx, signal, T, C);
        o.alpha1 = tensor::new_tensor_1d(ctx, Type::F32, C);
        o.alpha2 = tensor::new_tensor_1d(ctx, Type::F32, C);
        // The range keeps the alphas well away from zero.
        tensor::test::fill_random(o.alpha1, rng, 0.2f, 2.0f);
        tensor::test::fill_random(o.alpha2, rng, 0.2f, 2.0f);
        o.dw = random_tensor(type, K, 1, C, v);
        // The pointwise weight maps C channels to C channels, which the final addition to x
        // requires.
        o.p = random_tensor(type, 1, C, C, v);
        o.dw_bias = biases ? random_tensor(Type::F32, C, 1, 1, v) : nullptr;
        o.p_bias = biases ? random_tensor(Type::F32, C, 1, 1, v) : nullptr;
        return o;
    }

    // The unit as the separate operations compute it.
    Tensor* separate(const Operands& o, int d) {
        // The padding is the full reach of the dilated kernel: K = 7 and d = 9 give 54 frames.
        const int64_t T = o.x->ne[0], C = o.x->ne[1], pad = (o.dw->ne[0] - 1) * d;
        Tensor* y = tensor::snake(ctx, o.x, o.alpha1, kEps);
        y = tensor::conv_1d_dw(ctx, o.dw, y, 1, int(pad), d, o.dw_bias);
        // The convolution pads both ends, so its output is pad frames too long. Keeping the first
        // T frames makes it causal: frame t depends on no input after t. The stride stays that of
        // the uncropped output.
        y = tensor::view_2d(ctx, y, T, C, y->nb[1], 0);
        y = tensor::snake(ctx, y, o.alpha2, kEps);
        y = tensor::conv_1d(ctx, o.p, y, 1, 0, 1, o.p_bias);
        // The residual is the original x, not the activated one.
        return tensor::add(ctx, o.x, tensor::reshape_2d(ctx, y, T, C));
    }

    Tensor* fused(const Operands& o, int d) {
        return tensor::snake_residual_unit(ctx, o.x, o.alpha1, o.dw, o.dw_bias, o.alpha2, o.p, o.p_bias, d, kEps);
    }
};

struct UnitCase {
    int64_t T, C, K;
    int d;
    Type type;
    bool biases, strided;
};

TEST_F(SnakeResidualUnitTest, HasTheBitsOfTheSeparateOperations) {
    // The causal context is (K - 1) * d frames, so the third case needs 18 frames before each
    // output while its signal has only 5, and much of what it reads is padding.
    const UnitCase cases[] = {
        {100, 8, 7, 1, Type::F16, true, false},    // one item, one channel block
        {2100, 20, 7, 9, Type::F32, false, true},  // several items, a short last one, a partial block
        {5, 64, 7, 3, Type::BF16, true, false},    // a signal shorter than the causal context
        {300, 1024, 3, 1, Type::F16, true, true},  // wide channels: items of one strip
    };
    for (SimdLevel level : tensor::test::simd_levels()) {
        tensor::cpu::set_simd_level(level);
        for (const UnitCase& c : cases) {
            SCOPED_TRACE(std::string(tensor::cpu::simd_level_name(level)) + " T=" + std::to_string(c.T) +
                         " C=" + std::to_string(c.C));
            // Operands are drawn anew for each case and level, so results are compared within a
            // level and not across levels.
            const Operands o = operands(c.T, c.C, c.K, c.type, c.biases, c.strided);
            Tensor* out = fused(o, c.d);
            ASSERT_EQ(out->ne[0], c.T);
            ASSERT_EQ(out->ne[1], c.C);
            // The reference runs on a thread count of its own; the fused node must match it
            // whatever the split.
            const std::vector<float> expected = run(separate(o, c.d), 3);
            const std::vector<float> one = run(out, 1);
            const std::vector<float> eight = run(out, 8);
            // The sizes must agree before memcmp reads both buffers over the length of one.
            ASSERT_EQ(one.size(), expected.size());
            EXPECT_EQ(std::memcmp(one.data(), expected.data(), one.size() * sizeof(float)), 0);
            EXPECT_EQ(std::memcmp(one.data(), eight.data(), one.size() * sizeof(float)), 0);
        }
    }
}

TEST_F(SnakeResidualUnitTest, TheActivationAfterHasTheBitsOfItsOperation) {
    std::vector<float> v;
    for (SimdLevel level : tensor::test::simd_levels()) {
        tensor::cpu::set_simd_level(level);
        const Operands o = operands(700, 24, 7, Type::F16, true, false);
        Tensor* alpha = tensor::new_tensor_1d(ctx, Type::F32, 24);
        tensor::test::fill_random(alpha, rng, 0.2f, 2.0f);
        Tensor* scale = random_tensor(Type::F32, 24, 1, 1, v);
        Tensor* shift = random_tensor(Type::F32, 24, 1, 1, v);
        // A shift without a scale has to equal an affine step with a scale of one; multiplying by
        // 1.0 is exact, so the bits can still be compared.
        Tensor* ones = tensor::new_tensor_1d(ctx, Type::F32, 24);
        std::fill_n(static_cast<float*>(ones->data), 24, 1.0f);
        // Pairs the optional operands given to the fused node with the graph that must yield the
        // same bits. A null scale or shift leaves that step out.
        struct Case {
            const char* name;
            tensor::ThenSnake then;
            Tensor* expected;
        } cases[] = {
            {"snake", {nullptr, nullptr, alpha}, tensor::snake(ctx, separate(o, 3), alpha, kEps)},
            {"affine", {scale, shift, alpha}, tensor::affine_snake(ctx, separate(o, 3), scale, shift, alpha, kEps)},
            {"shift", {nullptr, shift, alpha}, tensor::affine_snake(ctx, separate(o, 3), ones, shift, alpha, kEps)},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(tensor::cpu::simd_level_name(level)) + " " + c.name);
            Tensor* out = tensor::snake_residual_unit(ctx, o.x, o.alpha1, o.dw, o.dw_bias, o.alpha2, o.p, o.p_bias, 3,
                                                      kEps, c.then);
            const std::vector<float> expected = run(c.expected, 3);
            const std::vector<float> got = run(out, 8);
            ASSERT_EQ(got.size(), expected.size());
            EXPECT_EQ(std::memcmp(got.data(), expected.data(), got.size() * sizeof(float)), 0);
        }
    }
}

// The one-by-one convolution after the unit, as the engine's decoder runs it at a block's entry.
TEST_F(SnakeResidualUnitTest, TheConvolutionAfterHasTheBitsOfItsOperation) {
    const UnitCase cases[] = {
        {700, 24, 7, 3, Type::F16, true, false},  // several items, a partial channel block
        {45, 16, 7, 9, Type::F32, false, true},   // one short item, no biases
    };
    // Scratch for the generated values, overwritten by later calls and not read.
    std::vector<float> v;
    for (SimdLevel level : tensor::test::simd_levels()) {
        tensor::cpu::set_simd_level(level);
        for (const UnitCase& c : cases) {
            SCOPED_TRACE(std::string(tensor::cpu::simd_level_name(level)) + " C=" + std::to_string(c.C));
            const Operands o = operands(c.T, c.C, c.K, c.type, c.biases, c.strided);
            Tensor* then_alpha = tensor::new_tensor_1d(ctx, Type::F32, c.C);
            // Separate random alphas for the two activations, so using one in place of the other
            // would change the result.
            Tensor* next_alpha = tensor::new_tensor_1d(ctx, Type::F32, c.C);
            tensor::test::fill_random(then_alpha, rng, 0.2f, 2.0f);
            tensor::test::fill_random(next_alpha, rng, 0.2f, 2.0f);
            // A scale without a shift, the combination the activation test leaves out.
            const tensor::ThenSnake then{random_tensor(Type::F32, c.C, 1, 1, v), nullptr, then_alpha};
            const tensor::ThenPointwise next{random_tensor(c.type, 1, c.C, c.C, v),
                                             c.biases ? random_tensor(Type::F32, c.C, 1, 1, v) : nullptr, next_alpha};
            // This unit already includes its following activation in fused form, so the comparison
            // below isolates the added convolution and its own activation. That the unit itself is
            // right rests on the two tests before this one.
            Tensor* unit = tensor::snake_residual_unit(ctx, o.x, o.alpha1, o.dw, o.dw_bias, o.alpha2, o.p, o.p_bias,
                                                       c.d, kEps, then);
            Tensor* apart = tensor::conv_1d_snake(ctx, next.weight, unit, 1, 0, 1, next.bias, next.alpha, kEps);
            Tensor* out = tensor::snake_residual_unit(ctx, o.x, o.alpha1, o.dw, o.dw_bias, o.alpha2, o.p, o.p_bias, c.d,
                                                      kEps, then, next);
            // Stops here if the operands were refused, before the node is run.
            ASSERT_FALSE(tensor::is_poison(out));
            const std::vector<float> expected = run(apart, 3);
            for (int threads : {1, 8}) {
                const std::vector<float> got = run(out, threads);
                ASSERT_EQ(got.size(), expected.size());
                EXPECT_EQ(std::memcmp(got.data(), expected.data(), got.size() * sizeof(float)), 0) << threads;
            }
        }
    }
}

TEST_F(SnakeResidualUnitTest, RefusesOperandsThatDoNotFit) {
    const Operands o = operands(50, 8, 7, Type::F16, true, false);
    std::vector<float> v;
    // Has 8 channels on one side and 4 on the other, so it cannot map the unit's 8 channels back
    // to 8.
    Tensor* narrow_p = random_tensor(Type::F16, 1, 8, 4, v);
    Tensor* short_alpha = tensor::new_tensor_1d(ctx, Type::F32, 7);
    // In order: a pointwise weight that is too narrow, a short first alpha, a dilation of zero,
    // the depthwise weight passed as the pointwise bias, a following scale without its alpha, a
    // following alpha that is too short, then a next convolution with a narrow weight, one without
    // an alpha, and a bias without a weight. Each call keeps its other operands valid, so a
    // refusal points to one cause.
    Tensor* outs[] = {
        tensor::snake_residual_unit(ctx, o.x, o.alpha1, o.dw, o.dw_bias, o.alpha2, narrow_p, o.p_bias, 1, kEps),
        tensor::snake_residual_unit(ctx, o.x, short_alpha, o.dw, o.dw_bias, o.alpha2, o.p, o.p_bias, 1, kEps),
        tensor::snake_residual_unit(ctx, o.x, o.alpha1, o.dw, o.dw_bias, o.alpha2, o.p, o.p_bias, 0, kEps),
        tensor::snake_residual_unit(ctx, o.x, o.alpha1, o.dw, o.p_bias, o.alpha2, o.p, o.dw, 1, kEps),
        tensor::snake_residual_unit(ctx, o.x, o.alpha1, o.dw, o.dw_bias, o.alpha2, o.p, o.p_bias, 1, kEps,
                                    {o.alpha1, nullptr, nullptr}),
        tensor::snake_residual_unit(ctx, o.x, o.alpha1, o.dw, o.dw_bias, o.alpha2, o.p, o.p_bias, 1, kEps,
                                    {nullptr, nullptr, short_alpha}),
        tensor::snake_residual_unit(ctx, o.x, o.alpha1, o.dw, o.dw_bias, o.alpha2, o.p, o.p_bias, 1, kEps, {},
                                    {narrow_p, nullptr, o.alpha1}),
        tensor::snake_residual_unit(ctx, o.x, o.alpha1, o.dw, o.dw_bias, o.alpha2, o.p, o.p_bias, 1, kEps, {},
                                    {o.p, nullptr, nullptr}),
        tensor::snake_residual_unit(ctx, o.x, o.alpha1, o.dw, o.dw_bias, o.alpha2, o.p, o.p_bias, 1, kEps, {},
                                    {nullptr, o.p_bias, nullptr}),
    };
    for (Tensor* out : outs) EXPECT_TRUE(tensor::is_poison(out));
}

}  // namespace
