// Small helpers for op tests: a data-holding context, random fills, one-call compute and a fixture.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "cpu/cpu_features.h"
#include "tensor/backend.h"
#include "tensor/tensor.h"

namespace tensor::test {

// A context whose tensors get memory at once, freed with the fixture.
struct DataContext {
    Context* ctx;
    explicit DataContext(size_t bytes = 64u << 20) : ctx(init({bytes, nullptr, false})) {}
    ~DataContext() { free(ctx); }
    DataContext(const DataContext&) = delete;
    DataContext& operator=(const DataContext&) = delete;
    operator Context*() const { return ctx; }
};

inline std::vector<float> random_values(size_t n, std::mt19937& rng, float lo = -1.0f, float hi = 1.0f) {
    std::uniform_real_distribution<float> dist(lo, hi);
    std::vector<float> v(n);
    for (float& x : v) x = dist(rng);
    return v;
}

inline std::vector<float> random_values(size_t n, uint32_t seed, float lo = -1.0f, float hi = 1.0f) {
    std::mt19937 rng(seed);
    return random_values(n, rng, lo, hi);
}

// Fills t (any float-convertible type, contiguous) from F32 values.
inline void fill(Tensor* t, const std::vector<float>& values) {
    get_type_traits(t->type)->from_float_ref(values.data(), t->data, int64_t(values.size()));
}

// Fills t from values, then sets values to what t actually holds, after rounding to its type.
inline void fill_rounded(Tensor* t, std::vector<float>& values) {
    fill(t, values);
    get_type_traits(t->type)->to_float(t->data, values.data(), int64_t(values.size()));
}

inline std::vector<float> fill_random(Tensor* t, std::mt19937& rng, float lo = -1.0f, float hi = 1.0f) {
    std::vector<float> v = random_values(size_t(nelements(t)), rng, lo, hi);
    fill_rounded(t, v);
    return v;
}

inline std::vector<float> fill_random(Tensor* t, uint32_t seed, float lo = -1.0f, float hi = 1.0f) {
    std::mt19937 rng(seed);
    return fill_random(t, rng, lo, hi);
}

// Element (i0, i1, i2, i3) of an F32, F16 or BF16 tensor with any strides.
inline float at(const Tensor* t, int64_t i0, int64_t i1 = 0, int64_t i2 = 0, int64_t i3 = 0) {
    const auto* p = static_cast<const uint8_t*>(t->data) + i0 * t->nb[0] + i1 * t->nb[1] + i2 * t->nb[2] +
                    i3 * t->nb[3];
    switch (t->type) {
        case Type::F16: return fp16_to_fp32(*reinterpret_cast<const fp16_t*>(p));
        case Type::BF16: return bf16_to_fp32(*reinterpret_cast<const bf16_t*>(p));
        case Type::I32: return float(*reinterpret_cast<const int32_t*>(p));
        default: return *reinterpret_cast<const float*>(p);
    }
}

// Builds a graph for out in its context and computes it on the CPU with n_threads.
inline Status compute(Context* ctx, Tensor* out, int n_threads = 4) {
    Graph* g = new_graph_custom(ctx, 4096, false);
    build_forward_expand(g, out);
    Backend* backend = backend_cpu_init();
    backend_cpu_set_n_threads(backend, n_threads);
    const Status status = backend_graph_compute(backend, g);
    backend_free(backend);
    return status;
}

// The SIMD levels this CPU runs, so that each kernel variant meets the reference.
inline std::vector<cpu::SimdLevel> simd_levels() {
    std::vector<cpu::SimdLevel> levels;
    for (cpu::SimdLevel level : {cpu::SimdLevel::BASELINE, cpu::SimdLevel::AVX2, cpu::SimdLevel::AVX512}) {
        if (int(level) <= int(cpu::best_simd_level())) levels.push_back(level);
    }
    return levels;
}

// Fixture of the op tests: a data context, one CPU backend, and the SIMD level restored after each test.
class OpTest : public ::testing::Test {
protected:
    explicit OpTest(size_t bytes = 64u << 20) : ctx(bytes) {}
    ~OpTest() override { backend_free(backend); }

    void TearDown() override { cpu::set_simd_level(cpu::best_simd_level()); }

    // The contiguous F32, F16 or BF16 result as F32, computed on n_threads threads.
    std::vector<float> run(Tensor* out, int n_threads) {
        Graph* graph = new_graph(ctx);
        build_forward_expand(graph, out);
        backend_cpu_set_n_threads(backend, n_threads);
        EXPECT_EQ(backend_graph_compute(backend, graph), Status::SUCCESS);
        std::vector<float> y(size_t(nelements(out)));
        get_type_traits(out->type)->to_float(out->data, y.data(), int64_t(y.size()));
        return y;
    }

    // A tensor of `type` holding uniform values in [-1, 1] from the fixture's stream; values receives them as
    // stored.
    Tensor* random_tensor(Type type, int64_t ne0, int64_t ne1, int64_t ne2, std::vector<float>& values) {
        Tensor* t = new_tensor_3d(ctx, type, ne0, ne1, ne2);
        values = fill_random(t, rng);
        return t;
    }

    DataContext ctx;
    Backend* backend = backend_cpu_init();
    std::mt19937 rng{11};
};

}  // namespace tensor::test
