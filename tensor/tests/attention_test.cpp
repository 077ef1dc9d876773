/*
 * Tests the fused attention nodes against the same calculation built from separate nodes, at each
 * SIMD level the helper lists. Both graphs are built from the same random tensors and executed by
 * run with a given thread count. Plain attention may differ from the separate operations by a
 * small tolerance but must give identical bits on 1 and 8 threads, while the rotating form must
 * match separate rope nodes bit for bit. The last test builds nodes without running them and
 * checks which operands turn into poison.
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
using tensor::cpu::SimdLevel;

class AttentionTest : public tensor::test::OpTest {};

// Queries are made as [D, H, n], keys and values as [D, H_kv, L] before they are permuted. H is a
// multiple of H_kv in each case, so that H / H_kv query heads share one key head.
struct AttentionCase {
    int64_t D, H, H_kv, n, L;
    Type mask;  // Type::COUNT: no mask
    Type kv = Type::F32;
    bool causal = false;  // query i sees keys up to L - n + i, the others are -inf
};

// Attention as separate products and softmax, with keys and values permuted from [D, H_kv, L] as
// a transformer projects them.
Tensor* separate(tensor::Context* ctx, Tensor* q, Tensor* keys, Tensor* values, Tensor* mask, float scale) {
    // Swapping axes 1 and 2 turns the queries into [D, n, H], in line with keys that arrive as [D,
    // L, H_kv].
    Tensor* scores = tensor::mul_mat(ctx, keys, tensor::permute(ctx, q, 0, 2, 1, 3));
    Tensor* probs = tensor::soft_max_ext(ctx, scores, mask, scale, 0.0f);
    // The transpose puts the L axis first, where the product sums over the keys' probabilities. It
    // leaves the values strided, so cont packs them before the product.
    Tensor* out = tensor::mul_mat(ctx, tensor::cont(ctx, tensor::transpose(ctx, values)), probs);
    // Back to the queries' own order, [D, H, n], packed so that the result can be compared element
    // by element.
    return tensor::cont(ctx, tensor::permute(ctx, out, 0, 2, 1, 3));
}

// Row i of the mask hides the keys after first + i.
void hide_later_keys(Tensor* mask, int64_t first) {
    // With 9 keys and first = 6, row 0 hides keys 7 and 8, row 1 hides key 8, and later rows hide
    // nothing.
    for (int64_t i = 0; i < mask->ne[1]; ++i) {
        for (int64_t j = first + i + 1; j < mask->ne[0]; ++j) {
            // The address comes from the byte strides, so one loop serves both F32 and F16 masks.
            char* at = static_cast<char*>(mask->data) + i * mask->nb[1] + j * mask->nb[0];
            if (mask->type == Type::F32) {
                *reinterpret_cast<float*>(at) = -INFINITY;
            } else {
                *reinterpret_cast<tensor::fp16_t*>(at) = tensor::fp32_to_fp16(-INFINITY);
            }
        }
    }
}

TEST_F(AttentionTest, MatchesTheSeparateOperations) {
    const AttentionCase cases[] = {
        {64, 16, 2, 22, 22, Type::F16},  // grouped key heads, a mask wider than the queries
        {20, 4, 4, 5, 37, Type::COUNT},  // a head width off every vector width, more keys than queries
        {8, 2, 1, 3, 1, Type::F32},      // a single key
        {128, 16, 2, 10, 10, Type::F32, Type::F16, true},  // a causal prefill over an F16 cache
        {128, 16, 2, 1, 37, Type::COUNT, Type::F16},        // one decoded token
        {20, 4, 2, 3, 9, Type::F16, Type::F16, true},       // F16 rows off every vector width
    };
    // The level is global state that the kernels read, so it is set before any graph of that round
    // is run.
    for (SimdLevel level : tensor::test::simd_levels()) {
        tensor::cpu::set_simd_level(level);
        for (const AttentionCase& c : cases) {
            SCOPED_TRACE(std::string(tensor::cpu::simd_level_name(level)) + " D=" + std::to_string(c.D));
            std::vector<float> v;
            Tensor* q = random_tensor(Type::F32, c.D, c.H, c.n, v);
            Tensor* keys = tensor::permute(ctx, random_tensor(c.kv, c.D, c.H_kv, c.L, v), 0, 2, 1, 3);
            Tensor* values = tensor::permute(ctx, random_tensor(c.kv, c.D, c.H_kv, c.L, v), 0, 2, 1, 3);
            Tensor* mask = nullptr;
            if (c.mask != Type::COUNT) {
                // Three rows more than there are queries: the surplus must be accepted and must
                // not affect the result.
                mask = tensor::new_tensor_2d(ctx, c.mask, c.L, c.n + 3);
                tensor::test::fill_random(mask, rng, -2.0f, 0.0f);
                // Has to follow fill_random, which would overwrite the -inf entries.
                if (c.causal) hide_later_keys(mask, c.L - c.n);
            }
            const float scale = 1.0f / std::sqrt(float(c.D));
            Tensor* fused = tensor::attention(ctx, q, keys, values, mask, scale);
            ASSERT_FALSE(tensor::is_poison(fused));
            // The reference runs the separate nodes at the same SIMD level, so a mismatch points
            // to the fused path and not to a difference between levels.
            const std::vector<float> want = run(separate(ctx, q, keys, values, mask, scale), 1);
            const std::vector<float> one = run(fused, 1);
            ASSERT_EQ(one.size(), want.size());
            // The two routes round in a different order, so they agree only within a tolerance.
            for (size_t i = 0; i < one.size(); ++i) ASSERT_NEAR(one[i], want[i], 1e-5f) << "element " << i;
            const std::vector<float> eight = run(fused, 8);
            // Dividing the work among threads must not change how any element is computed, hence a
            // comparison of bytes without tolerance.
            EXPECT_EQ(std::memcmp(one.data(), eight.data(), one.size() * sizeof(float)), 0);
        }
    }
}

// Positions 0 .. n-1 shifted by `first`, as I32.
Tensor* positions(tensor::Context* ctx, int64_t n, int32_t first) {
    Tensor* p = tensor::new_tensor_1d(ctx, Type::I32, n);
    for (int64_t i = 0; i < n; ++i) static_cast<int32_t*>(p->data)[i] = first + int32_t(i);
    return p;
}

// The fused node takes unrotated queries and keys plus the rotation settings. Its output must
// equal, bit for bit, that of rope nodes placed in front of plain attention, so one can replace
// the other without changing results.
TEST_F(AttentionTest, RotatingAsItReadsGivesTheBitsOfRopeNodesBefore) {
    struct Case {
        int64_t D, H, H_kv, n, L;
        int n_dims, mode;
        bool factors;
        int32_t first_query;  // the queries' first position; the keys start at 0
    };
    const Case cases[] = {
        {64, 16, 2, 8, 22, 64, tensor::ROPE_TYPE_NEOX, true, 3},  // kept rows of a guidance pair
        {20, 4, 4, 5, 5, 12, tensor::ROPE_TYPE_NORM, false, 0},   // a partial rotation off every vector width
        {32, 2, 1, 1, 9, 32, tensor::ROPE_TYPE_NEOX, false, 8},   // one query
    };
    for (SimdLevel level : tensor::test::simd_levels()) {
        tensor::cpu::set_simd_level(level);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(tensor::cpu::simd_level_name(level)) + " D=" + std::to_string(c.D));
            std::vector<float> v;
            Tensor* q = random_tensor(Type::F32, c.D, c.H, c.n, v);
            Tensor* k = random_tensor(Type::F32, c.D, c.H_kv, c.L, v);
            Tensor* values = tensor::permute(ctx, random_tensor(Type::F32, c.D, c.H_kv, c.L, v), 0, 2, 1, 3);
            // One factor per rotated pair of values, so n_dims = 64 needs 32 of them.
            Tensor* factors = c.factors ? random_tensor(Type::F32, c.n_dims / 2, 1, 1, v) : nullptr;
            Tensor* mask = tensor::new_tensor_2d(ctx, Type::F32, c.L, c.n);
            tensor::test::fill_random(mask, rng, -2.0f, 0.0f);
            const tensor::AttentionRope rope{positions(ctx, c.n, c.first_query), positions(ctx, c.L, 0), factors,
                                             c.n_dims, c.mode, 4096, 10000.0f, 1.0f, 0.0f, 0.9f};
            // Takes its settings from rope and the same case, so that both graphs rotate with
            // equal numbers; a setting changed on one side only would break the bit comparison.
            const auto rotate = [&](Tensor* t, Tensor* pos) {
                return tensor::rope_ext(ctx, t, pos, factors, c.n_dims, c.mode, rope.n_ctx_orig, rope.freq_base,
                                        rope.freq_scale, 0.0f, rope.attn_factor, rope.beta_fast, rope.beta_slow);
            };
            Tensor* keys = tensor::permute(ctx, k, 0, 2, 1, 3);
            Tensor* fused = tensor::attention_rope(ctx, q, keys, values, mask, 0.125f, rope);
            ASSERT_FALSE(tensor::is_poison(fused));
            // Keys are rotated while still [D, H_kv, L], where the third axis matches their L
            // positions, and permuted afterwards. The fused node gets them permuted but not yet
            // rotated.
            Tensor* apart = tensor::attention(ctx, rotate(q, rope.q_positions),
                                              tensor::permute(ctx, rotate(k, rope.k_positions), 0, 2, 1, 3), values,
                                              mask, 0.125f);
            const std::vector<float> want = run(apart, 1);
            // The same fused node is run with both thread counts against one single-threaded
            // reference.
            for (int threads : {1, 8}) {
                const std::vector<float> got = run(fused, threads);
                ASSERT_EQ(got.size(), want.size());
                EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(float)), 0) << threads;
            }
        }
    }
}

// Each refusal changes one thing about a call that is otherwise accepted, so a failure points at a
// single rule. Keys are created directly in permuted order: width 8, 5 keys, 2 heads.
TEST_F(AttentionTest, RefusesOperandsThatDoNotFit) {
    std::vector<float> v;
    Tensor* q = random_tensor(Type::F32, 8, 3, 4, v);
    Tensor* k = random_tensor(Type::F32, 8, 5, 2, v);
    // Values of width 4, where the queries and keys have width 8.
    Tensor* narrow = random_tensor(Type::F32, 4, 5, 2, v);
    // Two mask rows for four queries; spare rows are allowed, missing ones are not.
    Tensor* short_mask = tensor::new_tensor_2d(ctx, Type::F16, 5, 2);
    EXPECT_TRUE(tensor::is_poison(tensor::attention(ctx, q, k, k, nullptr, 1.0f)));  // 3 heads over 2
    Tensor* q4 = random_tensor(Type::F32, 8, 4, 4, v);
    // Four heads over two do fit. This accepted call shows that the refusals after it come from
    // the operand that was swapped.
    EXPECT_FALSE(tensor::is_poison(tensor::attention(ctx, q4, k, k, nullptr, 1.0f)));
    EXPECT_TRUE(tensor::is_poison(tensor::attention(ctx, q4, k, narrow, nullptr, 1.0f)));
    EXPECT_TRUE(tensor::is_poison(tensor::attention(ctx, q4, k, k, short_mask, 1.0f)));
    // Rotated: one position per query and per key, keys F32.
    const tensor::AttentionRope rope{positions(ctx, 4, 0), positions(ctx, 5, 0), nullptr, 8};
    EXPECT_FALSE(tensor::is_poison(tensor::attention_rope(ctx, q4, k, k, nullptr, 1.0f, rope)));
    // The variants are copies of the accepted rope with one field altered: 4 positions for 5 keys,
    // no query positions, and an odd n_dims, which cannot be split into pairs.
    tensor::AttentionRope short_keys = rope;
    short_keys.k_positions = positions(ctx, 4, 0);
    EXPECT_TRUE(tensor::is_poison(tensor::attention_rope(ctx, q4, k, k, nullptr, 1.0f, short_keys)));
    tensor::AttentionRope no_queries = rope;
    no_queries.q_positions = nullptr;
    EXPECT_TRUE(tensor::is_poison(tensor::attention_rope(ctx, q4, k, k, nullptr, 1.0f, no_queries)));
    tensor::AttentionRope odd_dims = rope;
    odd_dims.n_dims = 7;
    EXPECT_TRUE(tensor::is_poison(tensor::attention_rope(ctx, q4, k, k, nullptr, 1.0f, odd_dims)));
    // Plain attention takes F16 keys and values, as the first test shows, but the rotating form
    // refuses them.
    Tensor* k16 = random_tensor(Type::F16, 8, 5, 2, v);
    EXPECT_TRUE(tensor::is_poison(tensor::attention_rope(ctx, q4, k16, k16, nullptr, 1.0f, rope)));
}

}  // namespace
