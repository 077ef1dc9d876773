// Sorting, top-k and custom operations: what a mixture-of-experts layer chooses its experts with.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "log_capture.h"
#include "test_graph.h"

namespace {

using namespace tensor;

using ExpertChoiceTest = test::OpTest;

// Reads t as packed int32 values, so t must be I32 and already computed; the copied size comes
// from the element count, not from the type.
std::vector<int32_t> ints(const Tensor* t) {
    std::vector<int32_t> v(size_t(nelements(t)));
    std::memcpy(v.data(), t->data, v.size() * sizeof(int32_t));
    return v;
}

// The row count is values.size() / width, so 10 values at width 5 make 2 rows; the size must be a
// multiple of width because the copy takes every value.
Tensor* row_tensor(Context* ctx, const std::vector<float>& values, int64_t width) {
    Tensor* t = new_tensor_2d(ctx, Type::F32, width, int64_t(values.size()) / width);
    std::memcpy(t->data, values.data(), values.size() * sizeof(float));
    return t;
}

TEST_F(ExpertChoiceTest, SortsRowsWithTiesLowestIndexFirst) {
    const std::vector<float> values = {0.5f, 2.0f, 0.5f, -1.0f, 2.0f, /* row 2 */ 3.0f, 3.0f, 3.0f, 1.0f, 4.0f};
    Tensor* a = row_tensor(ctx, values, 5);
    Tensor* desc = argsort(ctx, a, SortOrder::DESC);
    Tensor* asc = argsort(ctx, a, SortOrder::ASC);
    Tensor* top = top_k(ctx, a, 3);
    Graph* graph = new_graph(ctx);
    for (Tensor* t : {desc, asc, top}) build_forward_expand(graph, t);
    ASSERT_EQ(backend_graph_compute(backend, graph), Status::SUCCESS);
    // Indices restart at 0 in each row. In the first row the 2.0 values sit at 1 and 4, the 0.5
    // values at 0 and 2, and -1.0 at 3.
    EXPECT_EQ(ints(desc), (std::vector<int32_t>{1, 4, 0, 2, 3, 4, 0, 1, 2, 3}));
    EXPECT_EQ(ints(asc), (std::vector<int32_t>{3, 0, 2, 1, 4, 3, 0, 1, 2, 4}));
    EXPECT_EQ(top->type, Type::I32);
    // Taking 3 per row gives the first three entries of each descending row: 1, 4, 0 and then 4,
    // 0, 1.
    EXPECT_EQ(ints(top), (std::vector<int32_t>{1, 4, 0, 4, 0, 1}));
}

TEST_F(ExpertChoiceTest, TopKRefusesAKOutsideTheRow) {
    Tensor* a = new_tensor_2d(ctx, Type::F32, 4, 2);
    test::LogCapture log;
    EXPECT_TRUE(is_poison(top_k(ctx, a, 0)));
    EXPECT_TRUE(is_poison(top_k(ctx, a, 5)));
    EXPECT_TRUE(is_poison(argsort(ctx, new_tensor_1d(ctx, Type::I32, 4), SortOrder::ASC)));
    EXPECT_EQ(log.lines.size(), 3u);
}

// Shared by the tasks of one custom operation through userdata, hence the atomics.
struct Seen {
    std::atomic<int> calls{0};
    std::atomic<int> nth{0};
};

// Doubles a's values into dst, split over the tasks, after checking b already holds its product.
void double_rows(Tensor* dst, const Tensor* a, const Tensor* b, int ith, int nth, void* userdata) {
    auto* seen = static_cast<Seen*>(userdata);
    seen->calls++;
    seen->nth = nth;
    const float* src = static_cast<const float*>(a->data);
    if (static_cast<const float*>(b->data)[0] != 6.0f) throw std::runtime_error("source not computed");
    float* out = static_cast<float*>(dst->data);
    // Each task strides by nth from its own index, so no element is written twice: 3 tasks over 8
    // values take 0 3 6, 1 4 7 and 2 5.
    for (int64_t i = ith; i < nelements(dst); i += nth) out[i] = 2.0f * src[i];
}

void throws(Tensor*, const Tensor*, int, int, void*) { throw std::runtime_error("expert read failed"); }

TEST_F(ExpertChoiceTest, CustomOperationRunsAfterItsSourcesOnItsTasks) {
    Tensor* a = row_tensor(ctx, {1, 2, 3, 4, 5, 6, 7, 8}, 8);
    Tensor* b = scale(ctx, row_tensor(ctx, {3}, 1), 2.0f);
    Seen seen;
    Tensor* out = map_custom2(ctx, a, b, double_rows, 3, &seen);
    const std::vector<float> got = run(out, 8);
    EXPECT_EQ(got, (std::vector<float>{2, 4, 6, 8, 10, 12, 14, 16}));
    EXPECT_EQ(seen.calls, 3);
    EXPECT_EQ(seen.nth, 3);
}

TEST_F(ExpertChoiceTest, AThrowingCustomOperationFailsTheComputeAndSkipsTheRest) {
    Tensor* a = row_tensor(ctx, {1, 2, 3, 4}, 4);
    Tensor* after = scale(ctx, map_custom1(ctx, a, throws, N_TASKS_MAX, nullptr), 3.0f);
    // Zeroed beforehand so that the last check can show the scale never wrote its result once its
    // source had thrown.
    std::memset(after->data, 0, nbytes(after));
    test::LogCapture log;
    Graph* graph = new_graph(ctx);
    build_forward_expand(graph, after);
    backend_cpu_set_n_threads(backend, 4);
    EXPECT_EQ(backend_graph_compute(backend, graph), Status::FAILED);
    // One line is expected for the whole compute, although every task that runs throws.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("custom operation threw: expert read failed"), std::string::npos);
    EXPECT_EQ(test::at(after, 0), 0.0f);
}

}  // namespace
