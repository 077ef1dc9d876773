#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "cpu/mul_mat_kernels.h"
#include "test_graph.h"

namespace {

using namespace tensor;
using cpu::SimdLevel;
using test::simd_levels;

struct Case {
    const char* name;
    Type type;
    int64_t K, M, N;
    int64_t A2, A3, B2, B3;
    bool permuted_a = false;  // a is a permuted view of [K, A2, M] storage, as a KV cache is
    bool padded_b = false;    // b columns are K + 7 floats apart
    bool f16_b = false;
};

const Case CASES[] = {
    {"f32_n1", Type::F32, 100, 37, 1, 1, 1, 1, 1},
    {"f32_n5_long_k", Type::F32, 1100, 13, 5, 1, 1, 1, 1},
    {"f32_n64", Type::F32, 64, 9, 64, 1, 1, 1, 1},
    {"f16_n1", Type::F16, 100, 37, 1, 1, 1, 1, 1},
    {"f16_n22_long_k", Type::F16, 1030, 37, 22, 1, 1, 1, 1},
    {"f16_n22_rows_split_by_threads", Type::F16, 1030, 203, 22, 1, 1, 1, 1},
    {"f16_n22_small_last_row_chunks", Type::F16, 96, 615, 22, 2, 1, 2, 1},
    {"f16_n5_f16_b", Type::F16, 72, 11, 5, 1, 1, 1, 1, false, false, true},
    {"bf16_n22", Type::BF16, 77, 37, 22, 1, 1, 1, 1},
    {"bf16_n1", Type::BF16, 1025, 5, 1, 1, 1, 1, 1},
    {"q8_0_n1", Type::Q8_0, 2080, 37, 1, 1, 1, 1, 1},
    {"q8_0_n5_odd_blocks", Type::Q8_0, 160, 37, 5, 1, 1, 1, 1},
    {"q8_0_n22", Type::Q8_0, 64, 7, 22, 1, 1, 1, 1},
    {"q8_0_n64_f16_b", Type::Q8_0, 96, 6, 64, 1, 1, 1, 1, false, false, true},
    {"gqa_f16", Type::F16, 64, 19, 5, 2, 1, 8, 2},
    {"gqa_q8_0", Type::Q8_0, 64, 19, 3, 2, 1, 8, 2},
    {"planes_f32", Type::F32, 40, 6, 7, 2, 3, 4, 3},
    {"permuted_f16_padded_b", Type::F16, 48, 33, 22, 4, 1, 8, 1, true, true},
    {"permuted_f32_padded_b", Type::F32, 40, 17, 5, 2, 1, 2, 1, true, true},
    {"permuted_q8_0", Type::Q8_0, 64, 17, 6, 2, 1, 4, 1, true, true},
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

std::vector<float> read_row(Type type, const uint8_t* src, int64_t n) {
    std::vector<float> out(static_cast<size_t>(n));
    get_type_traits(type)->to_float(src, out.data(), n);
    return out;
}

// Fills every row of t's storage (t or, for a view, its root) with normal values.
void fill_normal(Tensor* t, std::mt19937& rng) {
    Tensor* root = t->view_src ? t->view_src : t;
    std::normal_distribution<float> dist(0.0f, 1.0f);
    std::vector<float> row(static_cast<size_t>(root->ne[0]));
    for (int64_t r = 0; r < nrows(root); ++r) {
        for (float& v : row) {
            v = dist(rng);
        }
        get_type_traits(root->type)->from_float_ref(row.data(), static_cast<uint8_t*>(root->data) + r * root->nb[1],
                                                    root->ne[0]);
    }
}

const uint8_t* row_of(const Tensor* t, int64_t i1, int64_t i2, int64_t i3) {
    return static_cast<const uint8_t*>(t->data) + i1 * t->nb[1] + i2 * t->nb[2] + i3 * t->nb[3];
}

// a·b for random a and b of the case's types and layouts.
Tensor* random_product(Context* ctx, const Case& c) {
    std::mt19937 rng(7);
    Tensor* a = nullptr;
    if (c.permuted_a) {
        Tensor* store = new_tensor_3d(ctx, c.type, c.K, c.A2, c.M);
        a = permute(ctx, store, 0, 2, 1, 3);
    } else {
        a = new_tensor_4d(ctx, c.type, c.K, c.M, c.A2, c.A3);
    }
    const Type b_type = c.f16_b ? Type::F16 : Type::F32;
    Tensor* b = nullptr;
    if (c.padded_b) {
        Tensor* store = new_tensor_4d(ctx, b_type, c.K + 7, c.N, c.B2, c.B3);
        b = view_4d(ctx, store, c.K, c.N, c.B2, c.B3, store->nb[1], store->nb[2], store->nb[3], 0);
    } else {
        b = new_tensor_4d(ctx, b_type, c.K, c.N, c.B2, c.B3);
    }
    fill_normal(a, rng);
    fill_normal(b, rng);
    return mul_mat(ctx, a, b);
}

// Error bound of one output: F32 accumulation of K products, plus for Q8_0 weights the
// quantisation of each activation block (half a step of amax/127, and the scale's F16 rounding).
double tolerance(const std::vector<float>& a, const std::vector<float>& b, bool quantized) {
    double magnitude = 0.0;
    double quantisation = 0.0;
    for (size_t blk = 0; blk < a.size(); blk += QK8_0) {
        double amax = 0.0;
        double a_sum = 0.0;
        for (size_t k = blk; k < blk + QK8_0 && k < a.size(); ++k) {
            magnitude += std::fabs(double(a[k]) * b[k]);
            amax = std::fmax(amax, std::fabs(b[k]));
            a_sum += std::fabs(a[k]);
        }
        quantisation += a_sum * amax / 127.0 * (0.5 + 127.0 / 2048.0);
    }
    const double accumulation = magnitude * (double(a.size()) / 4 + 16) * std::ldexp(1.0, -24);
    return (quantized ? quantisation + magnitude * 1e-6 : 0.0) + accumulation + 1e-30;
}

void expect_matches_reference(const Case& c, const Tensor* r, const std::vector<float>& out) {
    const Tensor* a = r->src[0];
    const Tensor* b = r->src[1];
    const int64_t r2 = c.B2 / c.A2;
    const int64_t r3 = c.B3 / c.A3;
    for (int64_t i3 = 0; i3 < c.B3; ++i3) {
        for (int64_t i2 = 0; i2 < c.B2; ++i2) {
            for (int64_t n = 0; n < c.N; ++n) {
                const std::vector<float> bv = read_row(b->type, row_of(b, n, i2, i3), c.K);
                for (int64_t m = 0; m < c.M; ++m) {
                    const std::vector<float> av = read_row(c.type, row_of(a, m, i2 / r2, i3 / r3), c.K);
                    double expect = 0.0;
                    for (int64_t k = 0; k < c.K; ++k) {
                        expect += double(av[k]) * bv[k];
                    }
                    const float got = out[((i3 * c.B2 + i2) * c.N + n) * c.M + m];
                    ASSERT_NEAR(got, expect, tolerance(av, bv, c.type == Type::Q8_0))
                        << "m=" << m << " n=" << n << " i2=" << i2 << " i3=" << i3;
                }
            }
        }
    }
}

class MulMat : public test::OpTest, public testing::WithParamInterface<Case> {};

TEST_P(MulMat, MatchesDoubleReferenceAndThreadCountNeverChangesBits) {
    const Case& c = GetParam();
    Tensor* r = random_product(ctx, c);
    ASSERT_EQ(r->op, Op::MUL_MAT);
    for (SimdLevel level : simd_levels()) {
        SCOPED_TRACE(cpu::simd_level_name(level));
        cpu::set_simd_level(level);
        const std::vector<float> one = run(r, 1);
        expect_matches_reference(c, r, one);
        const std::vector<float> eight = run(r, 8);
        EXPECT_EQ(std::memcmp(one.data(), eight.data(), one.size() * sizeof(float)), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MulMat, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

class MulMatColumn : public test::OpTest {};

// A one-column product takes its own path: each column must still have the bits it has within a
// wider product, across odd last blocks and the kernels' K blocks.
TEST_F(MulMatColumn, OneColumnHasTheBitsOfThatColumnInAWiderProduct) {
    constexpr int64_t K = 2080, M = 37, N = 5;
    for (Type type : {Type::Q8_0, Type::F16, Type::BF16, Type::F32}) {
        Tensor* a = new_tensor_2d(ctx, type, K, M);
        test::fill_random(a, rng);
        std::vector<float> values;
        Tensor* b = random_tensor(Type::F32, K, N, 1, values);
        for (SimdLevel level : simd_levels()) {
            SCOPED_TRACE(std::string(type_name(type)) + " " + cpu::simd_level_name(level));
            cpu::set_simd_level(level);
            const std::vector<float> wide = run(mul_mat(ctx, a, b), 2);
            for (int64_t n = 0; n < N; ++n) {
                Tensor* column = view_2d(ctx, b, K, 1, b->nb[1], size_t(n) * b->nb[1]);
                const std::vector<float> one = run(mul_mat(ctx, a, column), 2);
                EXPECT_EQ(std::memcmp(one.data(), wide.data() + n * M, M * sizeof(float)), 0) << "column " << n;
            }
        }
    }
}

// The addend joins each finished piece of the product: the bits of an add node after the product,
// and with a scale those of a scale node before the add, for every weight type, split and plane
// layout of the cases.
TEST_P(MulMat, AddendHasTheBitsOfAnAddAfterTheProduct) {
    const Case& c = GetParam();
    Tensor* r = random_product(ctx, c);
    std::vector<float> values;
    Tensor* addend = random_tensor(Type::F32, r->ne[0], r->ne[1], r->ne[2] * r->ne[3], values);
    addend = reshape_4d(ctx, addend, r->ne[0], r->ne[1], r->ne[2], r->ne[3]);
    for (const float s : {1.0f, 0.37f}) {
        Tensor* fused = mul_mat_add(ctx, r->src[0], r->src[1], addend, s);
        ASSERT_FALSE(is_poison(fused));
        const std::vector<float> apart = run(add(ctx, addend, s == 1.0f ? r : scale(ctx, r, s)), 8);
        const std::vector<float> together = run(fused, 8);
        EXPECT_EQ(std::memcmp(apart.data(), together.data(), apart.size() * sizeof(float)), 0) << s;
    }
    Tensor* wider = new_tensor_4d(ctx, Type::F32, r->ne[0] + 1, r->ne[1], r->ne[2], r->ne[3]);
    EXPECT_TRUE(is_poison(mul_mat_add(ctx, r->src[0], r->src[1], wider)));
}

// The up product activates each finished piece of the gate's: the bits of swiglu_split after two
// products, for every weight type, split and plane layout of the cases.
TEST_P(MulMat, GateAndUpHaveTheBitsOfSwigluAfterTwoProducts) {
    const Case& c = GetParam();
    Tensor* gate = random_product(ctx, c);
    Tensor* other = random_product(ctx, c);
    fill_normal(other->src[0], rng);
    Tensor* up = other->src[0];
    Tensor* fused = mul_mat_swiglu(ctx, gate->src[0], up, gate->src[1]);
    ASSERT_FALSE(is_poison(fused));
    const std::vector<float> apart = run(swiglu_split(ctx, gate, mul_mat(ctx, up, gate->src[1])), 8);
    for (int threads : {1, 8}) {
        const std::vector<float> together = run(fused, threads);
        EXPECT_EQ(std::memcmp(apart.data(), together.data(), apart.size() * sizeof(float)), 0) << threads;
    }
    Tensor* taller = new_tensor_4d(ctx, up->type, up->ne[0], up->ne[1] + 1, up->ne[2], up->ne[3]);
    EXPECT_TRUE(is_poison(mul_mat_swiglu(ctx, gate->src[0], taller, gate->src[1])));
}

// Stacked weights give each weight's rows the bits of its own product, wherever the row chunks fall
// across the weights' boundaries: for every weight type of the cases with 2D weights.
TEST_P(MulMat, StackedWeightsHaveTheBitsOfTheirOwnProducts) {
    const Case& c = GetParam();
    if (c.A2 != 1 || c.A3 != 1 || c.permuted_a) GTEST_SKIP() << "stacked weights are 2D";
    Tensor* first = random_product(ctx, c);
    Tensor* b = first->src[1];
    std::vector<Tensor*> weights = {first->src[0]};
    for (const int64_t rows : {c.M / 3 + 1, int64_t(5)}) {
        weights.push_back(new_tensor_2d(ctx, c.type, c.K, rows));
        fill_normal(weights.back(), rng);
    }
    Tensor* stacked = mul_mat_stacked(ctx, {weights[0], weights[1], weights[2]}, b);
    ASSERT_FALSE(is_poison(stacked));
    const int64_t total = stacked->ne[0], cols = nelements(stacked) / total;
    std::vector<float> apart(size_t(total * cols));
    int64_t offset = 0;
    for (Tensor* w : weights) {
        const std::vector<float> own = run(mul_mat(ctx, w, b), 8);
        const int64_t rows = w->ne[1];
        for (int64_t col = 0; col < cols; ++col) {
            std::memcpy(&apart[size_t(col * total + offset)], &own[size_t(col * rows)], size_t(rows) * sizeof(float));
        }
        offset += rows;
    }
    for (int threads : {1, 8}) {
        const std::vector<float> together = run(stacked, threads);
        ASSERT_EQ(together.size(), apart.size());
        EXPECT_EQ(std::memcmp(apart.data(), together.data(), apart.size() * sizeof(float)), 0) << threads;
    }
    Tensor* longer = new_tensor_2d(ctx, c.type, c.K + 32, 4);
    Tensor* other = new_tensor_2d(ctx, c.type == Type::F32 ? Type::F16 : Type::F32, c.K, 4);
    EXPECT_TRUE(is_poison(mul_mat_stacked(ctx, {weights[0], longer}, b)));
    EXPECT_TRUE(is_poison(mul_mat_stacked(ctx, {weights[0], other}, b)));
}

const cpu::mm::Kernels& kernels_for(SimdLevel level) {
    switch (level) {
        case SimdLevel::AVX512: return cpu::mm::kernels_avx512(cpu::cpu_features().avx512vnni);
        case SimdLevel::AVX2: return cpu::mm::kernels_avx2();
        case SimdLevel::BASELINE: break;
    }
    return cpu::mm::kernels_baseline();
}

// Halfway cases, tiny and zero blocks, and random blocks: the SIMD quantisers must reproduce the
// reference bit for bit, or Q8_0 products would depend on the instruction set beyond rounding.
TEST(MulMatQuantize, ColumnsMatchReferenceQuantiserBitForBit) {
    std::vector<float> x = {127.0f, 2.5f, -2.5f, 0.5f, -0.5f, 1.4999999f, -126.5f, 63.5f};
    x.resize(QK8_0, 3.0f);
    x.resize(2 * QK8_0, 0.0f);
    for (int i = 0; i < QK8_0; ++i) {
        x.push_back(1e-6f * static_cast<float>(i - 16));
    }
    std::mt19937 rng(3);
    std::normal_distribution<float> dist(0.0f, 10.0f);
    while (x.size() < 64 * QK8_0) {
        x.push_back(dist(rng));
    }
    const int64_t K = static_cast<int64_t>(x.size());
    std::vector<BlockQ8_0> ref(static_cast<size_t>(K / QK8_0));
    get_type_traits(Type::Q8_0)->from_float_ref(x.data(), ref.data(), K);
    for (SimdLevel level : simd_levels()) {
        SCOPED_TRACE(cpu::simd_level_name(level));
        std::vector<int8_t> qs(static_cast<size_t>(K));
        std::vector<float> d(ref.size());
        kernels_for(level).quantize_col(x.data(), qs.data(), d.data(), K);
        for (size_t blk = 0; blk < ref.size(); ++blk) {
            ASSERT_EQ(d[blk], fp16_to_fp32(ref[blk].d)) << "block " << blk;
            for (int j = 0; j < QK8_0; ++j) {
                ASSERT_EQ(qs[blk * QK8_0 + j], ref[blk].qs[j]) << "block " << blk << " value " << j;
            }
        }
    }
}

}  // namespace
