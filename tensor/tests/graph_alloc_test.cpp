/*
 * These tests place a graph's tensors with gallocr, run the graph on the CPU backend and read the
 * results back. They follow one order: build the tensors and graph in a context, allocate, upload
 * inputs, compute, read. Before allocation a tensor has no memory, so an upload is refused. Other
 * cases feed in a graph that is over budget, built from mismatched shapes or larger than the one
 * before. They expect a false, null or FAILED result, or a fresh placement, rather than a crash.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tensor/backend.h"
#include "tensor/log.h"
#include "tensor/tensor.h"

namespace {

using namespace tensor;

// The log callback keeps a raw pointer to this object, so it must stay at one address until the
// destructor clears the callback.
struct LogCapture {
    std::vector<std::string> lines;
    LogCapture() {
        // A lambda without captures converts to a plain function pointer, so the object travels
        // through the user argument. The text is copied into a string, so a line outlives the call
        // that logged it.
        log_set([](LogLevel, const char* text, void* user) { static_cast<LogCapture*>(user)->lines.emplace_back(text); },
                this);
    }
    ~LogCapture() { log_set(nullptr, nullptr); }
    bool contains(const std::string& s) const {
        for (const auto& l : lines) {
            if (l.find(s) != std::string::npos) return true;
        }
        return false;
    }
};

// A chain of elementwise ops: x -> x+1 -> *2 -> +1 ... whose intermediates can share memory.
Tensor* build_chain(Context* ctx, Tensor* x, int length) {
    Tensor* one = new_constant_f32(ctx, 1.0f);
    Tensor* t = x;
    // Even steps add one and odd steps double, so 0.5 with length 4 runs 1.5, 3, 4, 8. Each step
    // makes one graph node, while the shared constant and x add none. Length 0 would return x
    // itself.
    for (int i = 0; i < length; ++i) t = i % 2 == 0 ? add(ctx, t, one) : scale(ctx, t, 2.0f);
    return t;
}

TEST(GraphAlloc, ReusesIntermediateMemoryAndComputes) {
    Context* ctx = init({0, nullptr, true});
    Tensor* x = new_tensor_1d(ctx, Type::F32, 1024);
    set_input(x);
    Tensor* y = build_chain(ctx, x, 20);
    set_output(y);
    Graph* g = new_graph(ctx);
    build_forward_expand(g, y);
    EXPECT_EQ(graph_n_nodes(g), 20);

    Backend* backend = backend_cpu_init();
    Gallocr* ga = gallocr_new(backend_get_default_buffer_type(backend));
    ASSERT_TRUE(gallocr_alloc_graph(ga, g));
    // Input, output, constant and at most a few live intermediates, never all twenty.
    EXPECT_LT(gallocr_get_buffer_size(ga, 0), 8u * 4096u);
    // One tensor of 1024 floats takes 4096 bytes, so the bound above is 32768 bytes, where twenty
    // separate results would need 81920. The size is kept to show later that a second graph does
    // not change it.
    const size_t first_size = gallocr_get_buffer_size(ga, 0);
    void* first_out = y->data;

    std::vector<float> in(1024, 0.5f), out(1024);
    ASSERT_TRUE(backend_tensor_set(x, in.data(), 0, in.size() * sizeof(float)));
    ASSERT_EQ(backend_graph_compute(backend, g), Status::SUCCESS);
    ASSERT_TRUE(backend_tensor_get(y, out.data(), 0, out.size() * sizeof(float)));
    float expect = 0.5f;
    // This repeats the rule of build_chain on one float, so the two must change together. Each
    // pair of steps turns v into 2v + 2, and ten pairs take 0.5 to 2558.
    for (int i = 0; i < 20; ++i) expect = i % 2 == 0 ? expect + 1.0f : expect * 2.0f;
    EXPECT_FLOAT_EQ(out[7], expect);

    // The same graph again gets the same placement; a second graph reuses the buffer.
    ASSERT_TRUE(gallocr_alloc_graph(ga, g));
    EXPECT_EQ(y->data, first_out);
    Context* ctx2 = init({0, nullptr, true});
    Tensor* x2 = new_tensor_1d(ctx2, Type::F32, 1024);
    // The second chain has tensors of the same width but half the steps, so it should fit into the
    // buffer the first graph needed.
    Tensor* y2 = build_chain(ctx2, x2, 10);
    Graph* g2 = new_graph(ctx2);
    build_forward_expand(g2, y2);
    ASSERT_TRUE(gallocr_alloc_graph(ga, g2));
    EXPECT_EQ(gallocr_get_buffer_size(ga, 0), first_size);

    gallocr_free(ga);
    backend_free(backend);
    // The Context pointer selects the library's overload, not the C function that takes a void
    // pointer.
    free(ctx2);
    free(ctx);
}

TEST(GraphAlloc, BudgetOverflowIsReportedNotFatal) {
    LogCapture log;
    Context* ctx = init({0, nullptr, true});
    Tensor* x = new_tensor_1d(ctx, Type::F32, 16);
    Tensor* y = build_chain(ctx, x, 10);
    // The chain needs ten nodes and the budget is four, so the build below must overflow. The
    // capture has to exist already, because the message is logged during that build.
    Graph* g = new_graph_custom(ctx, 4, false);
    build_forward_expand(g, y);
    EXPECT_TRUE(graph_overflowed(g));
    // An overflowed graph reports zero nodes, not the four that would have fitted, so no caller
    // can run a partial chain.
    EXPECT_EQ(graph_n_nodes(g), 0);
    EXPECT_TRUE(log.contains("tensor: graph budget of 4 nodes exceeded"));

    Backend* backend = backend_cpu_init();
    Gallocr* ga = gallocr_new(backend_get_default_buffer_type(backend));
    // The overflow stays with the graph: reserving, allocating and computing each refuse it. A
    // compute that accepted the empty graph would report success with y never calculated.
    EXPECT_FALSE(gallocr_reserve(ga, g));
    EXPECT_FALSE(gallocr_alloc_graph(ga, g));
    EXPECT_EQ(backend_graph_compute(backend, g), Status::FAILED);
    gallocr_free(ga);
    backend_free(backend);
    free(ctx);
}

TEST(GraphAlloc, PoisonedGraphRefusesEverything) {
    LogCapture log;
    Context* ctx = init({0, nullptr, true});
    Tensor* a = new_tensor_2d(ctx, Type::F32, 8, 4);
    Tensor* b = new_tensor_2d(ctx, Type::F32, 6, 4);
    // The first dimensions, 8 and 6, do not match. The op returns a poison tensor instead of null
    // and leaves its message in the context, so graph building can go on without a check after
    // each op.
    Tensor* bad = mul_mat(ctx, a, b);
    EXPECT_TRUE(is_poison(bad));
    ASSERT_NE(context_error(ctx), nullptr);
    EXPECT_NE(std::string(context_error(ctx)).find("tensor: mul_mat:"), std::string::npos);
    // The scale itself is valid; only its source is poison. The refusals below therefore show that
    // poison carries through later ops into the graph.
    Tensor* y = scale(ctx, bad, 2.0f);
    Graph* g = new_graph(ctx);
    build_forward_expand(g, y);

    Backend* backend = backend_cpu_init();
    Gallocr* ga = gallocr_new(backend_get_default_buffer_type(backend));
    EXPECT_FALSE(gallocr_alloc_graph(ga, g));
    EXPECT_EQ(backend_graph_compute(backend, g), Status::FAILED);
    // Allocating the whole context without a graph is refused as well, because the poison tensors
    // belong to that context.
    EXPECT_EQ(backend_alloc_ctx_tensors(ctx, backend), nullptr);
    gallocr_free(ga);
    backend_free(backend);
    free(ctx);
}

TEST(GraphAlloc, ConstantsAreWrittenAndProtected) {
    LogCapture log;
    Context* ctx = init({0, nullptr, true});
    const float values[4] = {1, 2, 3, 4};
    // The context gives c no memory yet, so the four values have to be kept aside and written once
    // the graph is allocated. The result 4 * 3 = 12 below proves they arrived.
    Tensor* c = new_constant_1d(ctx, Type::F32, 4, values);
    Tensor* y = scale(ctx, c, 3.0f);
    Graph* g = new_graph(ctx);
    build_forward_expand(g, y);
    Backend* backend = backend_cpu_init();
    Gallocr* ga = gallocr_new(backend_get_default_buffer_type(backend));
    ASSERT_TRUE(gallocr_alloc_graph(ga, g));
    // The constant has memory by now, so this refusal comes from its being a constant, not from a
    // missing placement.
    EXPECT_FALSE(backend_tensor_set(c, values, 0, sizeof values));
    ASSERT_EQ(backend_graph_compute(backend, g), Status::SUCCESS);
    float out[4];
    ASSERT_TRUE(backend_tensor_get(y, out, 0, sizeof out));
    EXPECT_FLOAT_EQ(out[3], 12.0f);
    // Writing to a constant through an op is caught when the op is built: a copy with c as its
    // destination comes back as poison.
    EXPECT_TRUE(is_poison(cpy(ctx, y, c)));
    gallocr_free(ga);
    backend_free(backend);
    free(ctx);
}

TEST(GraphAlloc, UploadOutOfBoundsIsRefused) {
    LogCapture log;
    Context* ctx = init({0, nullptr, true});
    Tensor* x = new_tensor_1d(ctx, Type::F32, 4);
    float data[8] = {};
    // Sixteen bytes is exactly the size of four floats, so the range is valid and only the missing
    // placement can refuse it.
    EXPECT_FALSE(backend_tensor_set(x, data, 0, 16));  // no memory yet
    Backend* backend = backend_cpu_init();
    Buffer* buf = backend_alloc_ctx_tensors(ctx, backend);
    ASSERT_NE(buf, nullptr);
    EXPECT_TRUE(backend_tensor_set(x, data, 0, 16));
    // The length alone would fit, but 8 + 16 = 24 passes the end of the 16-byte tensor, so offset
    // and length must be checked together.
    EXPECT_FALSE(backend_tensor_set(x, data, 8, 16));
    // The host array holds all 32 bytes, so the tensor's own size is the limit that refuses this
    // read.
    EXPECT_FALSE(backend_tensor_get(x, data, 0, 32));
    backend_buffer_free(buf);
    backend_free(backend);
    free(ctx);
}

TEST(GraphAlloc, GraphAllocatedAgainAfterAnotherGrewTheBuffer) {
    Context* ctx = init({0, nullptr, true});
    Tensor* x = new_tensor_1d(ctx, Type::F32, 256);
    set_input(x);
    Tensor* y = build_chain(ctx, x, 4);
    set_output(y);
    Graph* g = new_graph(ctx);
    build_forward_expand(g, y);
    Context* big = init({0, nullptr, true});
    Tensor* xb = new_tensor_1d(big, Type::F32, 1 << 20);
    Tensor* yb = build_chain(big, xb, 4);
    Graph* gb = new_graph(big);
    build_forward_expand(gb, yb);

    Backend* backend = backend_cpu_init();
    Gallocr* ga = gallocr_new(backend_get_default_buffer_type(backend));
    ASSERT_TRUE(gallocr_alloc_graph(ga, g));
    ASSERT_TRUE(gallocr_alloc_graph(ga, gb));
    // One tensor of the big graph already fills 4 MiB, against 1024 bytes for one of the small
    // graph, so the shared buffer must have been replaced by a larger one.
    ASSERT_GT(gallocr_get_buffer_size(ga, 0), 4u << 20);
    // The small graph's old placement went with the old buffer; allocating it again must place it anew.
    ASSERT_TRUE(gallocr_alloc_graph(ga, g));
    // Comparing with xb shows that x and y moved to the current buffer. Keeping the old placement
    // because the graph itself had not changed would leave them pointing at released memory.
    ASSERT_EQ(x->buffer, xb->buffer);
    ASSERT_EQ(y->buffer, xb->buffer);
    std::vector<float> in(256, 0.5f), out(256);
    ASSERT_TRUE(backend_tensor_set(x, in.data(), 0, in.size() * sizeof(float)));
    ASSERT_EQ(backend_graph_compute(backend, g), Status::SUCCESS);
    ASSERT_TRUE(backend_tensor_get(y, out.data(), 0, out.size() * sizeof(float)));
    // The steps give 1.5, 3, 4 and 8. Checking the last of the 256 elements shows that the whole
    // length was computed.
    EXPECT_FLOAT_EQ(out[255], ((0.5f + 1.0f) * 2.0f + 1.0f) * 2.0f);
    gallocr_free(ga);
    backend_free(backend);
    free(big);
    free(ctx);
}

}  // namespace
