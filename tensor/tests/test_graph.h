// Small helpers for op tests: a data-holding context, random fills and one-call compute.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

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

inline std::vector<float> random_values(size_t n, uint32_t seed, float lo = -1.0f, float hi = 1.0f) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(lo, hi);
    std::vector<float> v(n);
    for (float& x : v) x = dist(rng);
    return v;
}

// Fills t (any float-convertible type, contiguous) from F32 values.
inline void fill(Tensor* t, const std::vector<float>& values) {
    get_type_traits(t->type)->from_float_ref(values.data(), t->data, int64_t(values.size()));
}

inline std::vector<float> fill_random(Tensor* t, uint32_t seed, float lo = -1.0f, float hi = 1.0f) {
    std::vector<float> v = random_values(size_t(nelements(t)), seed, lo, hi);
    fill(t, v);
    // Return what the tensor actually holds, after rounding to its type.
    get_type_traits(t->type)->to_float(t->data, v.data(), int64_t(v.size()));
    return v;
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

}  // namespace tensor::test
