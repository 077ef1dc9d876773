// The mixture-of-experts feed-forward graph against a plain double-precision reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include "moe_forward.h"
#include "tensor/backend.h"

namespace {

using tensor::Tensor;

// The four sizes differ from one another, so a swapped dimension or a wrong stride changes the
// numbers instead of passing by luck.
constexpr int64_t kEmbd = 16, kExperts = 6, kFf = 10, kTokens = 5;

// Flat copies of what the tensors hold, first dimension fastest. Element (c, r, x) of gate sits at
// (x * kFf + r) * kEmbd + c, so c = 3, r = 2, x = 1 is index 195.
struct Weights {
    std::vector<float> router, gate, up, down, h;  // [embd, experts], [embd, ff, experts] x2, [ff, embd, experts]
};

// Draws from the shared rng, so the order of the calls decides which values land in which tensor.
// The same floats go to the vector and the tensor, which lets the reference work without reading
// the graph's memory.
Tensor* filled(tensor::Context* ctx, std::vector<float>& values, std::mt19937& rng, int64_t ne0, int64_t ne1,
               int64_t ne2 = 1) {
    Tensor* t = tensor::new_tensor_3d(ctx, tensor::Type::F32, ne0, ne1, ne2);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    values.resize(size_t(ne0 * ne1 * ne2));
    for (float& v : values) v = dist(rng);
    std::copy(values.begin(), values.end(), static_cast<float*>(t->data));
    return t;
}

// out[:, t] for token t of w.h with k experts.
std::vector<double> reference(const Weights& w, int k, int64_t t) {
    const float* h = w.h.data() + t * kEmbd;
    std::vector<double> p(kExperts);
    for (int64_t e = 0; e < kExperts; ++e) {
        for (int64_t c = 0; c < kEmbd; ++c) p[size_t(e)] += double(w.router[size_t(e * kEmbd + c)]) * h[c];
    }
    // Subtracting the largest score makes the largest exponent 0, so exp cannot overflow; the
    // ratios between the probabilities stay the same.
    const double top = *std::max_element(p.begin(), p.end());
    double total = 0;
    for (double& v : p) total += (v = std::exp(v - top));
    for (double& v : p) v /= total;
    std::vector<int> order(kExperts);
    std::iota(order.begin(), order.end(), 0);
    // Equal probabilities keep the lower expert id first.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return p[size_t(a)] > p[size_t(b)]; });
    // The kept probabilities are scaled to sum to 1 again: with k = 1 the single expert gets
    // weight 1 whatever its softmax share was.
    double chosen = 0;
    for (int i = 0; i < k; ++i) chosen += p[size_t(order[size_t(i)])];
    std::vector<double> out(kEmbd);
    for (int i = 0; i < k; ++i) {
        const int64_t x = order[size_t(i)];
        std::vector<double> act(kFf);
        for (int64_t r = 0; r < kFf; ++r) {
            double g = 0, u = 0;
            for (int64_t c = 0; c < kEmbd; ++c) {
                g += double(w.gate[size_t((x * kFf + r) * kEmbd + c)]) * h[c];
                u += double(w.up[size_t((x * kFf + r) * kEmbd + c)]) * h[c];
            }
            // This is g times sigmoid(g), the SiLU activation, multiplied by the up projection.
            act[size_t(r)] = g / (1 + std::exp(-g)) * u;
        }
        for (int64_t o = 0; o < kEmbd; ++o) {
            double d = 0;
            // Down has kFf as its fastest dimension, unlike gate and up, so the row for output o
            // starts at (x * kEmbd + o) * kFf.
            for (int64_t r = 0; r < kFf; ++r) d += double(w.down[size_t((x * kEmbd + o) * kFf + r)]) * act[size_t(r)];
            out[size_t(o)] += p[size_t(x)] / chosen * d;
        }
    }
    return out;
}

TEST(MoeForward, MatchesAPlainReference) {
    // Each k must stay within kExperts, because the reference reads the first k entries of its
    // order.
    for (int k : {1, 2, 4}) {
        tensor::Context* ctx = tensor::init({8u << 20, nullptr, false});
        std::mt19937 rng{uint32_t(k)};
        Weights w;
        lm::LayerWeights l;
        l.ffn_gate_inp = filled(ctx, w.router, rng, kEmbd, kExperts);
        l.ffn_gate_exps = filled(ctx, w.gate, rng, kEmbd, kFf, kExperts);
        l.ffn_up_exps = filled(ctx, w.up, rng, kEmbd, kFf, kExperts);
        l.ffn_down_exps = filled(ctx, w.down, rng, kFf, kEmbd, kExperts);
        Tensor* h = filled(ctx, w.h, rng, kEmbd, kTokens);
        Tensor* out = lm::moe_feed_forward(ctx, l, h, k);
        tensor::Graph* graph = tensor::new_graph(ctx);
        tensor::build_forward_expand(graph, out);
        tensor::Backend* backend = tensor::backend_cpu_init();
        ASSERT_EQ(tensor::backend_graph_compute(backend, graph), tensor::Status::SUCCESS);
        ASSERT_EQ(out->ne[0], kEmbd);
        ASSERT_EQ(out->ne[1], kTokens);
        for (int64_t t = 0; t < kTokens; ++t) {
            const std::vector<double> want = reference(w, k, t);
            for (int64_t o = 0; o < kEmbd; ++o) {
                // Addressed through the byte strides, so the result need not be contiguous.
                const float got = *reinterpret_cast<const float*>(static_cast<const char*>(out->data) + o * out->nb[0] +
                                                                  t * out->nb[1]);
                // The bound is absolute near zero and relative for large values: a wanted 3 allows
                // 4e-5.
                EXPECT_NEAR(got, want[size_t(o)], 1e-5 * (1 + std::fabs(want[size_t(o)]))) << "k " << k << " t " << t;
            }
        }
        tensor::backend_free(backend);
        tensor::free(ctx);
    }
}

}  // namespace
