// Runs engine components on a backend and reads their results back, for tests that compare them with a
// plain double-precision reference.
#pragma once

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "lm/common_log.h"
#include "tensor/backend.h"
#include "tensor/tensor.h"
#include "voxcpm2_graph_utils.h"

namespace harness {

// n values uniform in [-1, 1), the same for a seed on every machine.
inline std::vector<float> random_values(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v) x = dist(rng);
    return v;
}

// What was written to stderr since CaptureStderr, the engine's buffered log included.
inline std::string captured_stderr() {
    lm::log_flush(lm::log_main());
    return ::testing::internal::GetCapturedStderr();
}

// The values of a loaded weight, widened for the reference.
inline std::vector<double> host_values(const tensor::Tensor* t) {
    std::vector<uint8_t> bytes(tensor::nbytes(t));
    EXPECT_TRUE(tensor::backend_tensor_get(t, bytes.data(), 0, bytes.size()));
    std::vector<float> f(size_t(tensor::nelements(t)));
    tensor::get_type_traits(t->type)->to_float(bytes.data(), f.data(), int64_t(f.size()));
    return {f.begin(), f.end()};
}

// weight·x + bias for n columns of x, in double precision; no bias when it is null.
inline std::vector<double> host_linear(const tensor::Tensor* weight, const tensor::Tensor* bias,
                                       const std::vector<double>& x, int n = 1) {
    const int in = int(weight->ne[0]), out = int(weight->ne[1]);
    const std::vector<double> w = host_values(weight);
    const std::vector<double> b = bias ? host_values(bias) : std::vector<double>(size_t(out), 0.0);
    std::vector<double> r(size_t(out * n));
    for (int j = 0; j < n; ++j)
        for (int o = 0; o < out; ++o) {
            double s = b[size_t(o)];
            for (int i = 0; i < in; ++i) s += w[size_t(o * in + i)] * x[size_t(j * in + i)];
            r[size_t(j * out + o)] = s;
        }
    return r;
}

inline void expect_near(const std::vector<float>& got, const std::vector<float>& want, float tol,
                        const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << what << " at " << i;
}

// A graph of budget nodes computing the outputs, each marked as one; null when an output is missing.
inline tensor::Graph* output_graph(tensor::Context* ctx, const std::vector<tensor::Tensor*>& outputs,
                                   size_t budget = 65536) {
    tensor::Graph* g = tensor::new_graph_custom(ctx, budget, false);
    for (tensor::Tensor* t : outputs) {
        if (!t) return nullptr;
        tensor::set_output(t);
        tensor::build_forward_expand(g, t);
    }
    return g;
}

// Computes the outputs in one graph, every tensor of ctx given memory on the backend, and downloads
// them; empty when an output is missing or allocating or computing fails.
inline std::vector<std::vector<float>> compute(tensor::Context* ctx, tensor::Backend* backend,
                                               const std::vector<tensor::Tensor*>& outputs, size_t budget = 65536) {
    tensor::Graph* g = output_graph(ctx, outputs, budget);
    if (!g) return {};
    BackendBufferGuard buffer(tensor::backend_alloc_ctx_tensors(ctx, backend));
    if (!buffer.get() || tensor::backend_graph_compute(backend, g) != tensor::Status::SUCCESS) return {};
    std::vector<std::vector<float>> values;
    for (tensor::Tensor* t : outputs) values.push_back(tensor_to_vector(t));
    return values;
}

// One output's values, and its extents in shape; empty when it is missing or computing fails.
inline std::vector<float> compute_one(tensor::Context* ctx, tensor::Backend* backend, tensor::Tensor* out,
                                      size_t budget, std::vector<int64_t>* shape = nullptr) {
    if (!out) return {};
    if (shape) shape->assign(out->ne, out->ne + 4);
    std::vector<std::vector<float>> values = compute(ctx, backend, {out}, budget);
    return values.empty() ? std::vector<float>{} : values[0];
}

}  // namespace harness
