/*
 * Tests elementwise ops, reductions, norms and the snake activation against references computed in
 * the test itself. Each test fills tensors from fixed seeds or chosen values, builds the node,
 * computes it and reads the result back by logical index. Ops that fuse several steps are compared
 * with the same steps as separate nodes and must agree exactly. The kernel tests loop over the
 * SIMD levels; set_simd_level changes a setting that outlives the context, so those tests put the
 * best level back when they finish.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "test_graph.h"

namespace {

using namespace tensor;
using test::at;
using test::DataContext;

// Relative tolerance for one rounding to the result type.
float tolerance(Type t, float value) {
    const float rel = t == Type::F32 ? 1e-6f : t == Type::F16 ? 1e-3f : 8e-3f;
    // Below magnitude 1 the bound becomes absolute. For F16, a value of 100 may be off by 0.1 and
    // a value of 0.2 by 1e-3.
    return rel * std::max(1.0f, std::fabs(value));
}

// The builder is a plain function pointer, so the ops can be listed by name; the reference
// computes one element from two floats.
struct BinaryCase {
    const char* name;
    Tensor* (*build)(Context*, Tensor*, Tensor*);
    std::function<float(float, float)> ref;
};

TEST(Elementwise, BinaryBroadcastOverTypesAndViews) {
    const BinaryCase ops[] = {
        {"add", add, [](float x, float y) { return x + y; }},
        {"sub", sub, [](float x, float y) { return x - y; }},
        {"mul", mul, [](float x, float y) { return x * y; }},
        {"div", div, [](float x, float y) { return x / y; }},
    };
    const Type a_types[] = {Type::F32, Type::F16};
    const Type b_types[] = {Type::F32, Type::F16, Type::BF16};
    // Each extent divides the matching one of [6, 5, 3, 2]. The last shape repeats a run of 3
    // twice along a row, and the third spreads one value over a whole row.
    const int64_t b_shapes[][4] = {{6, 5, 3, 2}, {6, 1, 3, 1}, {1, 5, 1, 2}, {3, 1, 1, 1}};
    for (const BinaryCase& op : ops) {
        for (Type ta : a_types) {
            for (Type tb : b_types) {
                for (const auto& bs : b_shapes) {
                    for (bool permuted : {false, true}) {
                        // A new context for each of the 192 combinations releases the tensors of
                        // the one before.
                        DataContext ctx;
                        // a is [6, 5, 3, 2]; the permuted case stores it as [5, 6, 3, 2] and swaps.
                        Tensor* a = permuted ? new_tensor_4d(ctx, ta, 5, 6, 3, 2) : new_tensor_4d(ctx, ta, 6, 5, 3, 2);
                        test::fill_random(a, 1);
                        // After the swap both variants have the same logical shape, but here
                        // neighbours in a row are 5 elements apart in memory.
                        if (permuted) a = transpose(ctx, a);
                        Tensor* b = new_tensor_4d(ctx, tb, bs[0], bs[1], bs[2], bs[3]);
                        // The range keeps the divisor away from zero and bounds the quotients.
                        test::fill_random(b, 2, 0.5f, 2.0f);
                        Tensor* out = op.build(ctx, a, b);
                        ASSERT_EQ(test::compute(ctx, out), Status::SUCCESS);
                        // The result takes the type of the first operand, whatever the type of b,
                        // and the tolerance follows it.
                        ASSERT_EQ(out->type, ta);
                        for (int64_t i3 = 0; i3 < 2; ++i3)
                            for (int64_t i2 = 0; i2 < 3; ++i2)
                                for (int64_t i1 = 0; i1 < 5; ++i1)
                                    for (int64_t i0 = 0; i0 < 6; ++i0) {
                                        // The inputs are read back from the tensors, already
                                        // rounded to their types, so just the rounding of the
                                        // result is left to tolerate. The modulo maps each output
                                        // coordinate onto the repeated b.
                                        const float expect = op.ref(
                                            at(a, i0, i1, i2, i3),
                                            at(b, i0 % bs[0], i1 % bs[1], i2 % bs[2], i3 % bs[3]));
                                        ASSERT_NEAR(at(out, i0, i1, i2, i3), expect, tolerance(ta, expect))
                                            << op.name << " " << type_name(ta) << "x" << type_name(tb);
                                    }
                    }
                }
            }
        }
    }
}

TEST(Elementwise, BinaryRefusesShapesThatDoNotRepeat) {
    DataContext ctx;
    Tensor* a = new_tensor_2d(ctx, Type::F32, 6, 4);
    Tensor* b = new_tensor_2d(ctx, Type::F32, 4, 4);
    // A width of 4 does not divide 6, so b cannot be repeated to fill a row of a.
    EXPECT_TRUE(is_poison(add(ctx, a, b)));
    EXPECT_TRUE(is_poison(mul(ctx, new_tensor_1d(ctx, Type::I32, 6), a)));
}

TEST(Elementwise, UnaryOpsMatchReference) {
    struct Case {
        const char* name;
        // std::function rather than a plain pointer lets ops with extra arguments, such as scale,
        // share the table with the others.
        std::function<Tensor*(Context*, Tensor*)> build;
        std::function<double(double)> ref;
    };
    const Case cases[] = {
        {"scale", [](Context* c, Tensor* x) { return scale(c, x, -2.5f); }, [](double x) { return -2.5 * x; }},
        {"scale0", [](Context* c, Tensor* x) { return scale(c, x, 0.0f); }, [](double) { return 0.0; }},
        {"scale_bias", [](Context* c, Tensor* x) { return scale_bias(c, x, 2.0f, 0.5f); },
         [](double x) { return 2.0 * x + 0.5; }},
        {"step", [](Context* c, Tensor* x) { return step(c, x); }, [](double x) { return x > 0 ? 1.0 : 0.0; }},
        {"tanh", [](Context* c, Tensor* x) { return tensor::tanh(c, x); }, [](double x) { return std::tanh(x); }},
        {"silu", [](Context* c, Tensor* x) { return silu(c, x); }, [](double x) { return x / (1 + std::exp(-x)); }},
        {"sin", [](Context* c, Tensor* x) { return tensor::sin(c, x); }, [](double x) { return std::sin(x); }},
        {"cos", [](Context* c, Tensor* x) { return tensor::cos(c, x); }, [](double x) { return std::cos(x); }},
        {"exp", [](Context* c, Tensor* x) { return tensor::exp(c, x); }, [](double x) { return std::exp(x); }},
        {"sqr", [](Context* c, Tensor* x) { return sqr(c, x); }, [](double x) { return x * x; }},
    };
    for (const Case& c : cases) {
        for (Type type : {Type::F32, Type::F16}) {
            DataContext ctx;
            // Rows of 37 leave a remainder after vectors of 4, 8 or 16 floats, so the tail
            // handling is tested as well.
            Tensor* x = new_tensor_2d(ctx, type, 37, 5);
            const std::vector<float> in = test::fill_random(x, 3, -6.0f, 6.0f);
            Tensor* y = c.build(ctx, x);
            ASSERT_EQ(test::compute(ctx, y), Status::SUCCESS);
            for (int64_t i = 0; i < 37 * 5; ++i) {
                const float expect = float(c.ref(in[size_t(i)]));
                // The added 1e-6 gives some absolute slack on top of the relative bound.
                ASSERT_NEAR(at(y, i % 37, i / 37), expect, tolerance(type, expect) + 1e-6f) << c.name;
            }
        }
    }
}

TEST(Elementwise, LargeAnglesAndSpecialValues) {
    DataContext ctx;
    // The first three are large angles for sin, NaN is for step, and 100 is for exp. All go
    // through the three ops, but the checks below pick just the entries that matter to each.
    const float in[] = {1000.0f, 32768.0f, -99999.0f, 0.0f, NAN, 100.0f};
    Tensor* x = new_tensor_1d(ctx, Type::F32, 6);
    test::fill(x, std::vector<float>(in, in + 6));
    Tensor* s = tensor::sin(ctx, x);
    Tensor* st = step(ctx, x);
    Tensor* e = tensor::exp(ctx, x);
    ASSERT_EQ(test::compute(ctx, s), Status::SUCCESS);
    ASSERT_EQ(test::compute(ctx, st), Status::SUCCESS);
    ASSERT_EQ(test::compute(ctx, e), Status::SUCCESS);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(at(s, i), std::sin(double(in[i])), 1e-6);
    EXPECT_EQ(at(st, 4), 0.0f);  // NaN is not positive
    // exp(100) is about 2.7e43, above the largest float of about 3.4e38, so it must become
    // infinity.
    EXPECT_TRUE(std::isinf(at(e, 5)));
}

TEST(Elementwise, SumAccumulatesInDouble) {
    DataContext ctx;
    Tensor* x = new_tensor_2d(ctx, Type::F32, 1000, 100);
    std::vector<float> v(100000, 1.0f);
    // Near 1e8 neighbouring floats are 8 apart, so a float total would lose each later 1.0 and
    // stay at 1e8. A double total reaches 100099999, which is rounded to float once at the end.
    v[0] = 1e8f;
    test::fill(x, v);
    Tensor* s = sum(ctx, x);
    ASSERT_EQ(test::compute(ctx, s), Status::SUCCESS);
    EXPECT_EQ(at(s, 0), float(1e8 + 99999.0));
    EXPECT_EQ(s->ne[0], 1);
}

TEST(Elementwise, RepeatTilesEveryDimension) {
    DataContext ctx;
    Tensor* a = new_tensor_3d(ctx, Type::F32, 3, 1, 2);
    test::fill_random(a, 4);
    Tensor* shape = new_tensor_3d(ctx, Type::F32, 6, 4, 4);
    Tensor* r = repeat(ctx, a, shape);
    ASSERT_EQ(test::compute(ctx, r), Status::SUCCESS);
    // Row length 3 is tiled twice, the single middle entry four times and the outer pair twice, so
    // the source index is the remainder in each dimension.
    for (int64_t i2 = 0; i2 < 4; ++i2)
        for (int64_t i1 = 0; i1 < 4; ++i1)
            for (int64_t i0 = 0; i0 < 6; ++i0) ASSERT_EQ(at(r, i0, i1, i2), at(a, i0 % 3, 0, i2 % 2));
    // A length of 4 is not a multiple of 3.
    EXPECT_TRUE(is_poison(repeat(ctx, a, new_tensor_1d(ctx, Type::F32, 4))));
}

TEST(Elementwise, RmsNormPerRow) {
    DataContext ctx;
    Tensor* x = new_tensor_3d(ctx, Type::F32, 64, 3, 2);
    const std::vector<float> in = test::fill_random(x, 5, -3.0f, 3.0f);
    Tensor* y = rms_norm(ctx, x, 1e-5f);
    ASSERT_EQ(test::compute(ctx, y), Status::SUCCESS);
    for (int64_t r = 0; r < 6; ++r) {
        double ss = 0;
        for (int i = 0; i < 64; ++i) ss += double(in[size_t(r * 64 + i)]) * in[size_t(r * 64 + i)];
        // The epsilon is added to the mean square, inside the root. Each of the 6 rows gets its
        // own factor, and row r sits at index (r % 3, r / 3).
        const double factor = 1.0 / std::sqrt(ss / 64 + 1e-5);
        for (int i = 0; i < 64; ++i) ASSERT_NEAR(at(y, i, r % 3, r / 3), in[size_t(r * 64 + i)] * factor, 1e-5);
    }
}

}  // namespace

namespace {

using namespace tensor;

// Every instruction set's transcendental kernels against double references, specials included.
TEST(Elementwise, TranscendentalsOnEverySimdLevel) {
    struct Case {
        const char* name;
        Tensor* (*build)(Context*, Tensor*);
        // A plain function pointer is enough, because lambdas without captures convert to one.
        double (*ref)(double);
        float range;
    };
    const Case cases[] = {
        {"sin", tensor::sin, [](double x) { return std::sin(x); }, 1e5f},
        {"cos", tensor::cos, [](double x) { return std::cos(x); }, 1e5f},
        {"sin", tensor::sin, [](double x) { return std::sin(x); }, 4096.0f},  // all in single precision
        {"cos", tensor::cos, [](double x) { return std::cos(x); }, 4096.0f},
        {"exp", tensor::exp, [](double x) { return std::exp(x); }, 100.0f},
        {"tanh", tensor::tanh, [](double x) { return std::tanh(x); }, 100.0f},
        {"silu", silu, [](double x) { return x / (1.0 + std::exp(-x)); }, 100.0f},
    };
    // 88.8 is just above the logarithm of the largest float, so exp must overflow there. At -104,
    // exp is smaller than half the least denormal float and rounds to zero. Both zeros, both
    // infinities and NaN are included.
    const float specials[] = {0.0f, -0.0f, INFINITY, -INFINITY, NAN, 88.8f, -104.0f, 1e-30f};
    for (cpu::SimdLevel level : test::simd_levels()) {
        cpu::set_simd_level(level);
        for (const Case& c : cases) {
            test::DataContext ctx;
            Tensor* x = new_tensor_1d(ctx, Type::F32, 1003);
            std::vector<float> in = test::random_values(1003, 17, -c.range, c.range);
            // The specials replace entries 500 to 507, in the middle of the array, so they share
            // vectors with ordinary values.
            std::copy(std::begin(specials), std::end(specials), in.begin() + 500);
            test::fill(x, in);
            Tensor* y = c.build(ctx, x);
            ASSERT_EQ(test::compute(ctx, y), Status::SUCCESS);
            for (size_t i = 0; i < in.size(); ++i) {
                // The double result picks the check. NaN must stay NaN, as for sin of infinity and
                // for this silu formula at -infinity. A result beyond the float range must equal
                // the reference converted to float, and the rest go by tolerance.
                const double want = c.ref(double(in[i]));
                const float got = test::at(y, int64_t(i));
                if (std::isnan(want)) {
                    EXPECT_TRUE(std::isnan(got)) << c.name << " " << in[i];
                } else if (std::isinf(want) || std::fabs(want) > 3.4e38) {
                    EXPECT_EQ(got, float(want)) << c.name << " " << in[i];
                } else {
                    // The relative part is 4 * 2^-23 of the value, about 4.8e-7 at 1. The added
                    // 1e-37 is larger than the smallest normal float, so a kernel may return zero
                    // where the true result is denormal.
                    const double tol = 4.0 * std::fabs(want) * 0x1p-23 + 1e-37;
                    EXPECT_NEAR(got, want, tol) << c.name << " " << in[i] << " level " << int(level);
                }
            }
        }
    }
    cpu::set_simd_level(cpu::best_simd_level());
}

}  // namespace

namespace {

using namespace tensor;

// The snake activation on every instruction set and thread count against a double reference, with
// per-channel alphas (one small enough for eps to matter), arguments past the single-precision
// range, rows whose length leaves vector tails, and a batch.
TEST(Elementwise, SnakeMatchesReferencePerChannel) {
    const float eps = 1e-9f;
    // The fourth alpha equals eps, so the divisor doubles to 2e-9. The last one takes the sine
    // argument up to 2000 * 4 = 8000.
    const std::vector<float> alpha = {1.0f, 0.5f, 3.0f, 1e-9f, 2000.0f};
    for (cpu::SimdLevel level : test::simd_levels()) {
        cpu::set_simd_level(level);
        for (int threads : {1, 3}) {
            test::DataContext ctx;
            Tensor* x = new_tensor_3d(ctx, Type::F32, 53, 5, 2);
            const std::vector<float> in = test::fill_random(x, 21, -4.0f, 4.0f);
            Tensor* a = new_tensor_1d(ctx, Type::F32, 5);
            test::fill(a, alpha);
            Tensor* y = snake(ctx, x, a, eps);
            ASSERT_EQ(test::compute(ctx, y, threads), Status::SUCCESS);
            for (int64_t i = 0; i < nelements(x); ++i) {
                // Rows hold 53 values and a batch holds 5 rows, so element i belongs to channel (i
                // / 53) % 5 and batch i / 265.
                const float ac = alpha[size_t((i / 53) % 5)];
                // The product of alpha and input is a float, rounded before the sine; the sine and
                // the rest of the formula are in double.
                const double v = in[size_t(i)], s = std::sin(double(ac * in[size_t(i)]));
                const double want = v + s * s / (double(ac) + double(eps));
                ASSERT_NEAR(at(y, i % 53, (i / 53) % 5, i / 265), want, 2e-6 * std::max(1.0, std::fabs(want)))
                    << "level " << int(level) << " element " << i;
            }
        }
    }
    cpu::set_simd_level(cpu::best_simd_level());
}

// The affine map before the activation has the bits of a mul and an add node before a snake node,
// on rows longer than one piece of the fused pass and with vector tails.
TEST(Elementwise, AffineSnakeEqualsMulAddAndSnake) {
    for (cpu::SimdLevel level : test::simd_levels()) {
        cpu::set_simd_level(level);
        test::DataContext ctx;
        Tensor* x = new_tensor_2d(ctx, Type::F32, 5003, 3);
        test::fill_random(x, 31, -4.0f, 4.0f);
        // In argument order these are the scale, the shift and the alpha, with one value per row
        // of x.
        Tensor* params[3];
        for (uint32_t i = 0; i < 3; ++i) {
            params[i] = new_tensor_1d(ctx, Type::F32, 3);
            // Separate seeds give the three tensors different values, so swapping two of them
            // would change the result. The positive range also keeps the division by alpha well
            // behaved.
            test::fill_random(params[i], 40 + i, 0.1f, 2.0f);
        }
        Tensor* fused = affine_snake(ctx, x, params[0], params[1], params[2], 1e-9f);
        ASSERT_EQ(test::compute(ctx, fused, 3), Status::SUCCESS);
        // Reshaping to [1, 3] makes mul repeat one factor along each row. affine_snake takes the
        // parameters as plain vectors and needs no such step.
        Tensor* scaled = mul(ctx, x, reshape_2d(ctx, params[0], 1, 3));
        Tensor* apart = snake(ctx, add(ctx, scaled, reshape_2d(ctx, params[1], 1, 3)), params[2], 1e-9f);
        ASSERT_EQ(test::compute(ctx, apart, 3), Status::SUCCESS);
        // Both results are contiguous F32 tensors of the same shape, so their storage can be
        // compared directly.
        EXPECT_EQ(std::memcmp(fused->data, apart->data, nbytes(fused)), 0) << "level " << int(level);
        // Two shifts for three channels are refused.
        EXPECT_TRUE(is_poison(affine_snake(ctx, x, params[0], new_tensor_1d(ctx, Type::F32, 2), params[2], 1e-9f)));
    }
    cpu::set_simd_level(cpu::best_simd_level());
}

TEST(Elementwise, SnakeRefusesAlphaOfAnotherWidth) {
    test::DataContext ctx;
    Tensor* x = new_tensor_2d(ctx, Type::F32, 8, 4);
    // One alpha is needed for each of the 4 rows. The next two lines get the width right but pass
    // F16, first for alpha and then for the input.
    EXPECT_TRUE(is_poison(snake(ctx, x, new_tensor_1d(ctx, Type::F32, 3), 1e-9f)));
    EXPECT_TRUE(is_poison(snake(ctx, x, new_tensor_1d(ctx, Type::F16, 4), 1e-9f)));
    EXPECT_TRUE(is_poison(snake(ctx, new_tensor_2d(ctx, Type::F16, 8, 4), new_tensor_1d(ctx, Type::F32, 4), 1e-9f)));
    // What counts is four F32 values: a [1, 4] alpha passes, although its first extent is 1.
    EXPECT_FALSE(is_poison(snake(ctx, x, new_tensor_2d(ctx, Type::F32, 1, 4), 1e-9f)));
}

// The fused gate must give the bits of silu then mul, on every instruction set, or a model would
// sound different on another machine.
TEST(Elementwise, SwigluSplitEqualsSiluThenMul) {
    for (cpu::SimdLevel level : test::simd_levels()) {
        cpu::set_simd_level(level);
        test::DataContext ctx;
        Tensor* gate = new_tensor_2d(ctx, Type::F32, 301, 7);
        Tensor* up = new_tensor_2d(ctx, Type::F32, 301, 7);
        // The wide range takes the gate from almost closed to fully open, where silu is near 0 and
        // near its input.
        test::fill_random(gate, 5, -30.0f, 30.0f);
        test::fill_random(up, 6, -2.0f, 2.0f);
        Tensor* fused = swiglu_split(ctx, gate, up);
        Tensor* apart = mul(ctx, silu(ctx, gate), up);
        // The fused node runs on 3 threads and the separate nodes on 1, so equality also shows
        // that splitting the rows has no effect on the bits.
        ASSERT_EQ(test::compute(ctx, fused, 3), Status::SUCCESS);
        ASSERT_EQ(test::compute(ctx, apart, 1), Status::SUCCESS);
        for (int64_t i = 0; i < nelements(gate); ++i) {
            ASSERT_EQ(at(fused, i % 301, i / 301), at(apart, i % 301, i / 301)) << "level " << int(level) << " " << i;
        }
    }
    cpu::set_simd_level(cpu::best_simd_level());
    test::DataContext ctx;
    Tensor* a = new_tensor_2d(ctx, Type::F32, 8, 4);
    // Gate and up must agree in shape, and both must be F32; nothing is broadcast here.
    EXPECT_TRUE(is_poison(swiglu_split(ctx, a, new_tensor_2d(ctx, Type::F32, 8, 3))));
    EXPECT_TRUE(is_poison(swiglu_split(ctx, a, new_tensor_2d(ctx, Type::F16, 8, 4))));
}

// The norm with its weight in one pass must keep the bits of the two ops, and a weight that is not
// one row still gets the two ops.
TEST(Elementwise, RmsNormMulEqualsNormThenMul) {
    for (cpu::SimdLevel level : test::simd_levels()) {
        cpu::set_simd_level(level);
        test::DataContext ctx;
        Tensor* x = new_tensor_2d(ctx, Type::F32, 203, 5);
        Tensor* w = new_tensor_1d(ctx, Type::F32, 203);
        test::fill_random(x, 7, -3.0f, 3.0f);
        test::fill_random(w, 8, -2.0f, 2.0f);
        Tensor* fused = rms_norm_mul(ctx, x, w, 1e-5f);
        Tensor* apart = mul(ctx, rms_norm(ctx, x, 1e-5f), w);
        // Confirms that the fused form was really built. Had the builder fallen back to two nodes,
        // the comparison below would test mul against itself.
        ASSERT_EQ(fused->op, Op::RMS_NORM);
        ASSERT_EQ(test::compute(ctx, fused, 3), Status::SUCCESS);
        ASSERT_EQ(test::compute(ctx, apart, 1), Status::SUCCESS);
        for (int64_t i = 0; i < nelements(x); ++i) {
            ASSERT_EQ(at(fused, i % 203, i / 203), at(apart, i % 203, i / 203)) << "level " << int(level) << " " << i;
        }
    }
    cpu::set_simd_level(cpu::best_simd_level());
    test::DataContext ctx;
    Tensor* x = new_tensor_2d(ctx, Type::F32, 8, 4);
    // With a weight of 4 rows the builder returns the mul node of the two-step form, so callers
    // need no special case.
    EXPECT_EQ(rms_norm_mul(ctx, x, new_tensor_2d(ctx, Type::F32, 8, 4), 1e-5f)->op, Op::MUL);
}

}  // namespace
