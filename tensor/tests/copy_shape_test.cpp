/*
 * Tests the ops that move, reinterpret or pick out data: copies with type conversion, views and
 * permutations, concat, get_rows and arange. A typical test builds a small graph in its own
 * DataContext, computes it and compares elements by logical index, so a wrong stride or offset
 * shows up as a wrong value. Requests that can be judged from shapes, types and arguments must
 * come back from the builder as poison tensors. An error that depends on tensor contents, such as
 * a row id out of range, appears as a failed compute instead.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "test_graph.h"

namespace {

using namespace tensor;
using test::at;
using test::DataContext;

TEST(Copy, ConvertsBetweenTypesInLogicalOrder) {
    struct Case {
        Type from, to;
        // Largest allowed absolute error, set by the coarser of the two types. Even F16 to F16
        // needs one, since ref holds the values from before the source tensor was filled.
        float tol;
    };
    const Case cases[] = {
        {Type::F32, Type::F32, 0},     {Type::F32, Type::F16, 1e-3f},   {Type::F32, Type::BF16, 8e-3f},
        {Type::F32, Type::Q8_0, 2e-2f}, {Type::F16, Type::F32, 1e-3f},   {Type::BF16, Type::F32, 8e-3f},
        {Type::Q8_0, Type::F32, 2e-2f}, {Type::F16, Type::F16, 1e-3f},   {Type::Q8_0, Type::Q8_0, 2e-2f},
    };
    for (const Case& c : cases) {
        DataContext ctx;
        Tensor* a = new_tensor_3d(ctx, c.from, 64, 3, 2);
        const std::vector<float> ref = test::random_values(64 * 6, 11);
        test::fill(a, ref);
        // Same shape, and reshaped to [128, 3] in the destination.
        for (bool reshaped : {false, true}) {
            // Both destinations hold 384 elements, and rows of 64 or 128 are whole numbers of Q8_0
            // blocks. A copy pairs elements by their position in logical order, so the same ref
            // serves both shapes.
            Tensor* b = reshaped ? new_tensor_2d(ctx, c.to, 128, 3) : new_tensor_3d(ctx, c.to, 64, 3, 2);
            Tensor* out = cpy(ctx, a, b);
            ASSERT_FALSE(is_poison(out)) << type_name(c.from) << "->" << type_name(c.to);
            ASSERT_EQ(test::compute(ctx, out), Status::SUCCESS);
            std::vector<float> got(64 * 6);
            // The destination is contiguous, so its whole storage can be decoded as one run of 384
            // values.
            get_type_traits(c.to)->to_float(b->data, got.data(), int64_t(got.size()));
            for (size_t i = 0; i < got.size(); ++i) ASSERT_NEAR(got[i], ref[i], c.tol) << type_name(c.to) << " " << i;
        }
    }
}

TEST(Copy, IntToFloatAndUnsupportedPairs) {
    DataContext ctx;
    Tensor* a = new_tensor_1d(ctx, Type::I32, 4);
    // 1 << 20 is below 2^24, where a float still holds each integer exactly, so the test can ask
    // for equality.
    const int32_t v[4] = {-3, 0, 7, 1 << 20};
    std::memcpy(a->data, v, sizeof v);
    Tensor* f = cast(ctx, a, Type::F32);
    ASSERT_EQ(test::compute(ctx, f), Status::SUCCESS);
    EXPECT_EQ(at(f, 0), -3.0f);
    EXPECT_EQ(at(f, 3), float(1 << 20));
    // F16 to Q8_0 is a pair cpy does not offer, although the shapes agree. The next line has
    // matching types but 5 elements against 4.
    EXPECT_TRUE(is_poison(cpy(ctx, new_tensor_1d(ctx, Type::F16, 32), new_tensor_1d(ctx, Type::Q8_0, 32))));
    EXPECT_TRUE(is_poison(cpy(ctx, new_tensor_1d(ctx, Type::F32, 5), new_tensor_1d(ctx, Type::F32, 4))));
}

TEST(Copy, WritesThroughStridedViewIntoCacheSlots) {
    DataContext ctx;
    // A cache of 8 positions x 16 values; write 3 positions at slot 2 through a strided view.
    Tensor* cache = new_tensor_2d(ctx, Type::F16, 16, 8);
    Tensor* cur = new_tensor_2d(ctx, Type::F32, 16, 3);
    const std::vector<float> values = test::fill_random(cur, 12);
    // One F16 row of 16 values takes 32 bytes, so the view starts 64 bytes into the cache and
    // steps by the cache's own row stride.
    Tensor* slot = view_2d(ctx, cache, 16, 3, cache->nb[1], 2 * cache->nb[1]);
    Tensor* w = cpy(ctx, cur, slot);
    // Computing the copy writes through the view into the storage of cache, which is why the loop
    // reads cache and not w.
    ASSERT_EQ(test::compute(ctx, w), Status::SUCCESS);
    for (int p = 0; p < 8; ++p)
        for (int i = 0; i < 16; ++i) {
            // Positions 2, 3 and 4 hold the new rows. The others must still be zero, so the test
            // relies on a fresh tensor starting out zeroed.
            const float expect = p >= 2 && p < 5 ? values[size_t((p - 2) * 16 + i)] : 0.0f;
            ASSERT_NEAR(at(cache, i, p), expect, 1e-3f);
        }
}

TEST(Copy, ContOfPermutedViewFollowsLogicalOrder) {
    DataContext ctx;
    Tensor* a = new_tensor_3d(ctx, Type::F32, 4, 5, 6);
    test::fill_random(a, 13);
    // Each argument gives the new position of that source axis: axis 0 goes to position 2, axis 1
    // to 0 and axis 2 to 1. Hence element (i0, i1, i2) of the result is element (i2, i0, i1) of a.
    Tensor* p = permute(ctx, a, 2, 0, 1, 3);  // [5, 6, 4]
    EXPECT_EQ(p->ne[0], 5);
    EXPECT_EQ(p->ne[1], 6);
    EXPECT_EQ(p->ne[2], 4);
    EXPECT_FALSE(is_contiguous(p));
    Tensor* c = cont(ctx, p);
    ASSERT_EQ(test::compute(ctx, c), Status::SUCCESS);
    EXPECT_TRUE(is_contiguous(c));
    for (int64_t i2 = 0; i2 < 4; ++i2)
        for (int64_t i1 = 0; i1 < 6; ++i1)
            for (int64_t i0 = 0; i0 < 5; ++i0) ASSERT_EQ(at(c, i0, i1, i2), at(a, i2, i0, i1));
}

TEST(Views, ShapeRulesAndBounds) {
    DataContext ctx;
    Tensor* a = new_tensor_2d(ctx, Type::F32, 8, 4);
    EXPECT_EQ(nbytes(a), 128u);
    Tensor* v = view_2d(ctx, a, 4, 2, a->nb[1], 4 * sizeof(float));
    EXPECT_EQ(v->view_src, a);
    EXPECT_EQ(v->data, static_cast<uint8_t*>(a->data) + 16);
    // The size of a view is the span from its first to its last byte: one stride of 32 plus a
    // final row of 16 makes 48, although its elements fill just 32 bytes.
    EXPECT_EQ(nbytes(v), 4 * 4 + 32u);
    Tensor* vv = view_1d(ctx, v, 2, 8);
    // A view of a view refers to the tensor that owns the storage, with the offsets added: 16 + 8
    // = 24.
    EXPECT_EQ(vv->view_src, a);
    EXPECT_EQ(vv->view_offs, 24u);
    EXPECT_TRUE(is_poison(view_1d(ctx, a, 33, 0)));
    // The view has as many bytes as a, so starting 4 bytes in would end at 132 of 128.
    EXPECT_TRUE(is_poison(view_2d(ctx, a, 8, 4, a->nb[1], 4)));
    // A transposed tensor is not contiguous, so new extents cannot describe its element order.
    EXPECT_TRUE(is_poison(reshape_2d(ctx, transpose(ctx, a), 4, 8)));
    EXPECT_TRUE(is_poison(reshape_1d(ctx, a, 31)));
    // Axis position 0 is given twice, which is not a permutation.
    EXPECT_TRUE(is_poison(permute(ctx, a, 0, 0, 1, 2)));
    Tensor* q = new_tensor_2d(ctx, Type::Q8_0, 64, 2);
    // 16 elements are only part of a Q8_0 block.
    EXPECT_TRUE(is_poison(view_1d(ctx, q, 16, 0)));
    EXPECT_EQ(n_dims(new_tensor_2d(ctx, Type::F32, 2048, 1)), 1);
    // Repeating needs each extent to divide the target's: 4 divides 8 and 1 divides 4, whereas 3
    // does not divide 8.
    EXPECT_TRUE(can_repeat(new_tensor_2d(ctx, Type::F32, 4, 1), a));
    EXPECT_FALSE(can_repeat(new_tensor_2d(ctx, Type::F32, 3, 1), a));
}

TEST(Views, RefusesWhatWouldMisaddressMemory) {
    DataContext ctx;
    // Byte sizes that wrap around would get a tiny share of the arena.
    EXPECT_TRUE(is_poison(new_tensor_2d(ctx, Type::F32, int64_t(1) << 62, 4)));
    // Here the element count itself wraps: 2^60 * 16 = 2^64, which is 0 in 64 bits.
    EXPECT_TRUE(is_poison(new_tensor_4d(ctx, Type::F16, int64_t(1) << 20, int64_t(1) << 20, int64_t(1) << 20, 16)));
    Tensor* a = new_tensor_2d(ctx, Type::F32, 3, 2);
    // The product of -2 and -3 is 6, equal to the element count of a, so comparing counts alone
    // would let this through.
    EXPECT_TRUE(is_poison(reshape_2d(ctx, a, -2, -3)));
    // Elements of a block type cannot be addressed one by one, so a transposed Q8_0 is not a source.
    Tensor* q = new_tensor_2d(ctx, Type::Q8_0, 64, 32);
    EXPECT_TRUE(is_poison(cont(ctx, transpose(ctx, q))));
    EXPECT_TRUE(is_poison(cpy(ctx, transpose(ctx, q), new_tensor_2d(ctx, Type::F32, 32, 64))));
    // Permuting the outer axes leaves axis 0 in place, so whole rows of blocks can still be
    // copied.
    EXPECT_FALSE(is_poison(cont(ctx, permute(ctx, new_tensor_3d(ctx, Type::Q8_0, 32, 2, 3), 0, 2, 1, 3))));
}

TEST(Views, PoisonedShapeOperandsPoisonTheResult) {
    DataContext ctx;
    Tensor* a = new_tensor_1d(ctx, Type::F32, 4);
    // A negative length is the simplest way to get a poison tensor. repeat and reshape take just
    // the extents from this operand, yet they must still pass the poison on.
    Tensor* bad = new_tensor_1d(ctx, Type::F32, -1);
    ASSERT_TRUE(is_poison(bad));
    EXPECT_TRUE(is_poison(repeat(ctx, new_tensor_1d(ctx, Type::F32, 1), bad)));
    EXPECT_TRUE(is_poison(reshape(ctx, new_tensor_1d(ctx, Type::F32, 1), bad)));
    EXPECT_FALSE(is_poison(repeat(ctx, new_tensor_1d(ctx, Type::F32, 1), a)));
}

TEST(Shape, ConcatOfPermutedViewsAlongEachDim) {
    for (int dim = 0; dim < 4; ++dim) {
        DataContext ctx;
        int64_t ne_b[4] = {3, 4, 2, 2};
        // The operands may differ along the joined axis alone. For dim 0, b is [5, 4, 2, 2] and
        // the result is [8, 4, 2, 2].
        ne_b[dim] = 5;
        Tensor* a_store = new_tensor_4d(ctx, Type::F32, 4, 3, 2, 2);
        test::fill_random(a_store, 20);
        Tensor* a = permute(ctx, a_store, 1, 0, 2, 3);  // [3, 4, 2, 2], strided
        Tensor* b = new_tensor_4d(ctx, Type::F32, ne_b[0], ne_b[1], ne_b[2], ne_b[3]);
        test::fill_random(b, 21);
        Tensor* c = concat(ctx, a, b, dim);
        ASSERT_EQ(test::compute(ctx, c), Status::SUCCESS);
        ASSERT_EQ(c->ne[dim], a->ne[dim] + 5);
        for (int64_t i3 = 0; i3 < c->ne[3]; ++i3)
            for (int64_t i2 = 0; i2 < c->ne[2]; ++i2)
                for (int64_t i1 = 0; i1 < c->ne[1]; ++i1)
                    for (int64_t i0 = 0; i0 < c->ne[0]; ++i0) {
                        int64_t i[4] = {i0, i1, i2, i3};
                        const bool in_a = i[dim] < a->ne[dim];
                        // Past the extent of a, the coordinate is shifted to count from the start
                        // of b: with dim 0 and i0 = 4, this reads b at 4 - 3 = 1.
                        if (!in_a) i[dim] -= a->ne[dim];
                        const float expect = at(in_a ? a : b, i[0], i[1], i[2], i[3]);
                        ASSERT_EQ(at(c, i0, i1, i2, i3), expect) << "dim " << dim;
                    }
    }
}

TEST(Shape, GetRowsConvertsEveryTableType) {
    for (Type type : {Type::F32, Type::F16, Type::BF16, Type::Q8_0}) {
        DataContext ctx;
        Tensor* table = new_tensor_2d(ctx, type, 64, 10);
        const std::vector<float> rows = test::fill_random(table, 30);
        Tensor* ids = new_tensor_1d(ctx, Type::I32, 4);
        // The ids are out of order, include the last row and ask for row 3 twice.
        const int32_t idx[4] = {9, 0, 3, 3};
        std::memcpy(ids->data, idx, sizeof idx);
        Tensor* out = get_rows(ctx, table, ids);
        ASSERT_EQ(test::compute(ctx, out), Status::SUCCESS);
        // Exact equality holds for the rounding types too, because rows has to contain the values
        // as the table stores them.
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 64; ++i) ASSERT_EQ(at(out, i, j), rows[size_t(idx[j] * 64 + i)]) << type_name(type);
    }
}

TEST(Shape, GetRowsOutOfRangeFailsTheCompute) {
    DataContext ctx;
    Tensor* table = new_tensor_2d(ctx, Type::F32, 8, 4);
    Tensor* ids = new_tensor_1d(ctx, Type::I32, 2);
    // Id 4 is the first one past a table of 4 rows. Ids are data that get read during the compute,
    // so the failure is reported there.
    const int32_t idx[2] = {1, 4};
    std::memcpy(ids->data, idx, sizeof idx);
    EXPECT_EQ(test::compute(ctx, get_rows(ctx, table, ids)), Status::FAILED);
}

TEST(Shape, Arange) {
    DataContext ctx;
    // The end is excluded: (2 - 1) / 0.25 = 4 values, from 1.0 to 1.75.
    Tensor* r = arange(ctx, 1.0f, 2.0f, 0.25f);
    ASSERT_EQ(r->ne[0], 4);
    ASSERT_EQ(test::compute(ctx, r), Status::SUCCESS);
    EXPECT_EQ(at(r, 3), 1.75f);
    Tensor* single = arange(ctx, 7.0f, 8.0f, 1.0f);
    ASSERT_EQ(test::compute(ctx, single), Status::SUCCESS);
    EXPECT_EQ(at(single, 0), 7.0f);
    // A zero step never reaches the end, the next range is empty because it starts past its end,
    // and the last has no finite length.
    EXPECT_TRUE(is_poison(arange(ctx, 0.0f, 1.0f, 0.0f)));
    EXPECT_TRUE(is_poison(arange(ctx, 1.0f, 0.0f, 1.0f)));
    EXPECT_TRUE(is_poison(arange(ctx, 0.0f, INFINITY, 1.0f)));
}

}  // namespace
