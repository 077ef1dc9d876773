/*
 * Checks mul_mat_id, which multiplies each column of b by the matrix its id names, against plain
 * mul_mat. The fixture builds the matrices, ids and columns for a case, in packed or strided
 * layouts, and the tests compare results as raw bits. One test recomputes each column alone at
 * each SIMD level; another moves the matrices and changes the thread count. The guard tests cover
 * bad ids and shapes that do not match.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <ostream>
#include <random>
#include <vector>

#include "log_capture.h"
#include "test_graph.h"

namespace {

using namespace tensor;

// The matrices have shape [K, M, n_as], the ids [k, T] and b [K, k, T], or [K, 1, T] when
// broadcast. The result holds M floats for each pair of slot e and token t.
struct Case {
    const char* name;
    Type type;
    int64_t K, M, n_as, k, T;
    bool broadcast_b;  // b [K, 1, T]: every chosen matrix takes the token's one column
    bool strided_ids;  // ids a transposed view of [T, k] storage, columns a view with gaps
    bool repeated;     // ids drawn from two matrices only, so groups are large
};

const Case CASES[] = {
    {"f32", Type::F32, 40, 17, 6, 2, 5, false, false, false},
    {"f16_broadcast", Type::F16, 64, 33, 8, 4, 9, true, false, false},
    {"bf16_strided_ids", Type::BF16, 48, 9, 5, 3, 4, false, true, false},
    {"q8_0", Type::Q8_0, 96, 70, 8, 2, 7, false, false, false},
    {"q8_0_broadcast_repeated", Type::Q8_0, 64, 130, 16, 8, 60, true, false, true},
    {"f16_strided_repeated", Type::F16, 128, 65, 4, 2, 100, false, true, true},
};

// GoogleTest finds this by argument lookup and prints the case name in failures instead of the raw
// bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class MulMatIdTest : public test::OpTest, public ::testing::WithParamInterface<Case> {
protected:
    // Matrices in plane order `order`: plane p holds the matrix with identity order[p].
    Tensor* matrices(const Case& c, const std::vector<int>& order) {
        Tensor* as = new_tensor_3d(ctx, c.type, c.K, c.M, c.n_as);
        for (int p = 0; p < int(c.n_as); ++p) {
            // The seed depends on the matrix's identity, not on its plane, so the same matrix has
            // the same values wherever the order puts it.
            const std::vector<float> v = test::random_values(size_t(c.K * c.M), uint32_t(100 + order[size_t(p)]));
            get_type_traits(c.type)->from_float_ref(v.data(), static_cast<uint8_t*>(as->data) + p * as->nb[2],
                                                    c.K * c.M);
        }
        return as;
    }

    Tensor* ids_tensor(const Case& c, const std::vector<int32_t>& ids) {
        if (!c.strided_ids) {
            Tensor* t = new_tensor_2d(ctx, Type::I32, c.k, c.T);
            std::memcpy(t->data, ids.data(), ids.size() * sizeof(int32_t));
            return t;
        }
        Tensor* store = new_tensor_2d(ctx, Type::I32, c.T, c.k);
        for (int64_t t = 0; t < c.T; ++t) {
            // The store is the transpose of the wanted layout, so slot e of token t goes to e * T
            // + t. With T = 4 and k = 3, the id at list position 5 (t = 1, e = 2) lands at 9, and
            // the transposed view reads it back as [e, t].
            for (int64_t e = 0; e < c.k; ++e) static_cast<int32_t*>(store->data)[e * c.T + t] = ids[size_t(t * c.k + e)];
        }
        return transpose(ctx, store);
    }

    std::vector<int32_t> draw_ids(const Case& c) {
        std::vector<int32_t> ids(size_t(c.k * c.T));
        // Both ends of this distribution are included, hence the minus one. In the repeated case
        // with 60 tokens of 8 slots, 480 columns fall on just two matrices.
        std::uniform_int_distribution<int32_t> pick(0, c.repeated ? 1 : int32_t(c.n_as) - 1);
        for (int32_t& id : ids) id = pick(rng);
        return ids;
    }

    // With strided ids, the columns too lie apart: a view into storage with 5 spare floats a column.
    Tensor* columns(const Case& c) {
        const int64_t cols = c.broadcast_b ? 1 : c.k;
        if (!c.strided_ids) {
            Tensor* b = new_tensor_3d(ctx, Type::F32, c.K, cols, c.T);
            test::fill_random(b, rng);
            return b;
        }
        Tensor* store = new_tensor_3d(ctx, Type::F32, c.K + 5, cols, c.T);
        test::fill_random(store, rng);
        // The strides come from the wider store, so with K = 48 the columns start 53 floats apart.
        // Code that took them as packed would read the spare floats.
        return view_3d(ctx, store, c.K, cols, c.T, store->nb[1], store->nb[2], 0);
    }
};

// Every column equals mul_mat of its own matrix and column: the same bits, whatever the other ids.
TEST_P(MulMatIdTest, EachColumnIsItsOwnProduct) {
    const Case& c = GetParam();
    std::vector<int> order(size_t(c.n_as));
    std::iota(order.begin(), order.end(), 0);
    Tensor* as = matrices(c, order);
    Tensor* b = columns(c);
    const std::vector<int32_t> ids = draw_ids(c);
    for (const cpu::SimdLevel level : test::simd_levels()) {
        // The level is set before both runs, so the combined and the single product are compared
        // at the same level.
        cpu::set_simd_level(level);
        const std::vector<float> got = run(mul_mat_id(ctx, as, b, ids_tensor(c, ids)), 8);
        for (int64_t t = 0; t < c.T; ++t) {
            for (int64_t e = 0; e < c.k; ++e) {
                const int32_t id = ids[size_t(t * c.k + e)];
                Tensor* a = view_2d(ctx, as, c.K, c.M, as->nb[1], size_t(id) * as->nb[2]);
                // A broadcast b has a single column per token, so each slot reads column 0;
                // otherwise slot e reads column e.
                Tensor* col = view_1d(ctx, b, c.K, size_t(c.broadcast_b ? 0 : e) * b->nb[1] + size_t(t) * b->nb[2]);
                const std::vector<float> want = run(mul_mat(ctx, a, col), 1);
                // Column e of token t starts at (t * k + e) * M: with k = 2 and M = 17, t = 1 and
                // e = 1 start at 51. Comparing bytes also tells 0 from -0, which a float
                // comparison would not.
                ASSERT_EQ(0, std::memcmp(want.data(), &got[size_t((t * c.k + e) * c.M)], want.size() * sizeof(float)))
                    << "level " << int(level) << " t=" << t << " e=" << e;
            }
        }
    }
}

// Shuffling where the matrices sit, and the thread count, leave every bit alone.
TEST_P(MulMatIdTest, MatrixOrderAndThreadsDoNotChangeBits) {
    const Case& c = GetParam();
    std::vector<int> order(size_t(c.n_as));
    std::iota(order.begin(), order.end(), 0);
    std::vector<int> shuffled = order;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    std::vector<int> plane_of(size_t(c.n_as));
    // This inverts the shuffle. If the planes hold matrices 2, 0, 1, then matrix 2 sits in plane
    // 0, matrix 0 in plane 1 and matrix 1 in plane 2.
    for (int p = 0; p < int(c.n_as); ++p) plane_of[size_t(shuffled[size_t(p)])] = p;

    Tensor* b = columns(c);
    const std::vector<int32_t> ids = draw_ids(c);
    std::vector<int32_t> moved(ids.size());
    // Each id is changed to the plane where its matrix now sits, so both runs multiply the same
    // values and only the placement differs.
    for (size_t i = 0; i < ids.size(); ++i) moved[i] = plane_of[size_t(ids[i])];
    const std::vector<float> plain = run(mul_mat_id(ctx, matrices(c, order), b, ids_tensor(c, ids)), 1);
    const std::vector<float> shifted = run(mul_mat_id(ctx, matrices(c, shuffled), b, ids_tensor(c, moved)), 8);
    EXPECT_EQ(0, std::memcmp(plain.data(), shifted.data(), plain.size() * sizeof(float)));
}

// The case name becomes part of the test name, so it must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, MulMatIdTest, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

using MulMatIdGuardTest = test::OpTest;

// An id outside the matrices fails the compute with a line and writes nothing.
TEST_F(MulMatIdGuardTest, RefusesAnIdOutsideTheMatrices) {
    // These are the nearest values on either side of the valid ids 0 to 3.
    for (const int32_t bad : {-1, 4}) {
        Tensor* as = new_tensor_3d(ctx, Type::F32, 32, 8, 4);
        Tensor* b = new_tensor_3d(ctx, Type::F32, 32, 2, 3);
        Tensor* ids = new_tensor_2d(ctx, Type::I32, 2, 3);
        // Four valid ids come before the bad one, so an untouched output shows that their products
        // were not written either.
        const int32_t values[6] = {0, 1, 2, 3, bad, 0};
        std::memcpy(ids->data, values, sizeof values);
        Tensor* out = mul_mat_id(ctx, as, b, ids);
        // The pattern is written after the op has created its output and before the compute, so a
        // byte written by the compute would show up unless it happened to be 0x5A.
        std::memset(out->data, 0x5A, nbytes(out));
        // A new capture in each round keeps the line count at one for each bad id.
        test::LogCapture log;
        Graph* graph = new_graph(ctx);
        build_forward_expand(graph, out);
        EXPECT_EQ(backend_graph_compute(backend, graph), Status::FAILED);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find("id " + std::to_string(bad) + " outside [0, 4)"), std::string::npos);
        const auto* bytes = static_cast<const uint8_t*>(out->data);
        EXPECT_TRUE(std::all_of(bytes, bytes + nbytes(out), [](uint8_t v) { return v == 0x5A; }));
    }
}

TEST_F(MulMatIdGuardTest, PoisonsMismatchedShapes) {
    Tensor* as = new_tensor_3d(ctx, Type::F32, 32, 8, 4);
    Tensor* ids = new_tensor_2d(ctx, Type::I32, 2, 3);
    test::LogCapture log;
    // The columns are 16 long where the matrices need 32.
    EXPECT_TRUE(is_poison(mul_mat_id(ctx, as, new_tensor_3d(ctx, Type::F32, 16, 2, 3), ids)));
    // Three columns per token match neither the two ids per token nor the single column of a
    // broadcast.
    EXPECT_TRUE(is_poison(mul_mat_id(ctx, as, new_tensor_3d(ctx, Type::F32, 32, 3, 3), ids)));
    // The shapes fit here, but the ids are floats instead of I32.
    EXPECT_TRUE(is_poison(mul_mat_id(ctx, as, new_tensor_3d(ctx, Type::F32, 32, 2, 3), new_tensor_2d(ctx, Type::F32, 2, 3))));
    EXPECT_EQ(log.lines.size(), 3u);
}

}  // namespace
