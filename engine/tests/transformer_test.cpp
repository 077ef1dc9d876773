/*
 * Checks the transformer's binding and graph building on a two-layer stack of random weights small
 * enough to recompute by hand-written loops. Binding fills a config and a weight set from named
 * tensors; the forward functions turn these into graphs, which a CPU runner allocates and
 * computes. The full pass is first compared with a double-precision reference. Prefill with a
 * step, the guidance pair and the kept rows are then compared with full passes, so they rest on
 * that first comparison.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "voxcpm2_transformer.h"

namespace {

using tensor::Tensor;

// Four query heads of width 4 fill the hidden size of 16. With two key/value heads, each serves
// two query heads.
constexpr int kHidden = 16, kHeads = 4, kKvHeads = 2, kHeadDim = 4, kFf = 24, kLayers = 2;

// A stack of random weights in a data-holding context, keyed as a weight store keys them.
struct Stack {
    // The last argument is false so that the tensors get memory inside the context and can be
    // filled directly. Contexts made with true hold only descriptions, and the runner allocates
    // the data.
    tensor::Context* data = tensor::init({8u << 20, nullptr, false});
    TensorMap tensors;
    // The seed is fixed and the weights are drawn in the order they are added, so changing that
    // order changes every later weight.
    std::mt19937 rng{5};

    Stack() {
        for (int i = 0; i < kLayers; ++i) add_layer(i);
        add("tst.norm.weight", kHidden, 1, true);
    }
    ~Stack() { tensor::free(data); }

    // Adding a name again points the map to a new tensor, which is how the refusal cases swap in a
    // wrong shape. The old tensor stays in the context until that is freed.
    Tensor* add(const std::string& name, int64_t ne0, int64_t ne1, bool is_norm = false) {
        Tensor* t = tensor::new_tensor_2d(data, tensor::Type::F32, ne0, ne1);
        // Norm weights lie around 1, from 0.8 to 1.2, as they scale values; the others lie around
        // 0.
        std::uniform_real_distribution<float> dist(is_norm ? 0.8f : -0.5f, is_norm ? 1.2f : 0.5f);
        for (int64_t i = 0; i < ne0 * ne1; ++i) static_cast<float*>(t->data)[i] = dist(rng);
        tensors[name] = tensor::set_name(t, name);
        return t;
    }

    // The first size is the input width and the second the output width: queries go from 16 to 16,
    // keys and values from 16 to 8, and the feed-forward part from 16 to 24 and back.
    void add_layer(int i) {
        const std::string p = "tst.blk." + std::to_string(i) + ".";
        add(p + "attn_norm.weight", kHidden, 1, true);
        add(p + "attn_q.weight", kHidden, kHeads * kHeadDim);
        add(p + "attn_k.weight", kHidden, kKvHeads * kHeadDim);
        add(p + "attn_v.weight", kHidden, kKvHeads * kHeadDim);
        add(p + "attn_output.weight", kHeads * kHeadDim, kHidden);
        add(p + "ffn_norm.weight", kHidden, 1, true);
        add(p + "ffn_gate.weight", kHidden, kFf);
        add(p + "ffn_up.weight", kHidden, kFf);
        add(p + "ffn_down.weight", kFf, kHidden);
    }
};

// Layer count and widths are not given, because binding has to find them from the tensors. The
// head counts are needed, since a shape alone does not tell how it is divided into heads.
VoxCPM2TransformerConfig tiny_config() {
    VoxCPM2TransformerConfig c;
    c.n_layer = 0;
    c.n_heads = kHeads;
    c.n_kv_heads = kKvHeads;
    c.max_seq_len = 64;
    return c;
}

// Takes the config by value, so what binding fills in does not reach the caller or the next
// attempt.
std::string bind_log(const TensorMap& tensors, VoxCPM2TransformerConfig c, bool expect) {
    VoxCPM2TransformerWeights w;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(voxcpm2_bind_transformer_weights(tensors, "tst", c, w), expect);
    return ::testing::internal::GetCapturedStderr();
}

TEST(Transformer, BindingCountsLayersAndTakesSizesFromTensors) {
    Stack s;
    VoxCPM2TransformerConfig c = tiny_config();
    VoxCPM2TransformerWeights w;
    ASSERT_TRUE(voxcpm2_bind_transformer_weights(s.tensors, "tst", c, w));
    EXPECT_EQ(c.n_layer, 2);
    EXPECT_EQ(c.hidden_size, kHidden);
    EXPECT_EQ(c.head_dim, kHeadDim);
    EXPECT_EQ(c.intermediate_size, kFf);

    // Counting stops at the first missing index, so layer 3 is not reached while layer 2 is
    // absent.
    s.add_layer(3);  // a gap after layer 1
    EXPECT_EQ(voxcpm2_infer_layer_count(s.tensors, "tst"), 2);

    // The output norm may have either of two names. Binding fails once both are gone, and the
    // message names both.
    s.tensors["tst.output_norm.weight"] = s.tensors["tst.norm.weight"];
    s.tensors.erase("tst.norm.weight");
    bind_log(s.tensors, tiny_config(), true);
    s.tensors.erase("tst.output_norm.weight");
    EXPECT_EQ(bind_log(s.tensors, tiny_config(), false),
              "VoxCPM2Transformer: missing tensor tst.norm.weight or tst.output_norm.weight\n");
}

TEST(Transformer, BindingRefusalsNameTheProblem) {
    struct Case {
        const char* name;
        void (*edit)(Stack&);
        std::string log;
    };
    // Each edit breaks one thing in a stack that would otherwise bind. With 16 key outputs over 2
    // heads the head width is 8 against 4 for the queries. The edits to layer 1 show that later
    // layers are checked too, not just the one the sizes come from. When two tensors are missing,
    // both are reported.
    const Case cases[] = {
        {"no layers", [](Stack& s) { s.tensors.erase("tst.blk.0.attn_norm.weight"); },
         "VoxCPM2Transformer: no tst.blk.* layers found\n"},
        {"two missing", [](Stack& s) {
             s.tensors.erase("tst.blk.1.ffn_up.weight");
             s.tensors.erase("tst.blk.1.ffn_down.weight");
         },
         "VoxCPM2Transformer: missing tensor tst.blk.1.ffn_up.weight\n"
         "VoxCPM2Transformer: missing tensor tst.blk.1.ffn_down.weight\n"},
        {"head widths", [](Stack& s) { s.add("tst.blk.0.attn_k.weight", kHidden, 2 * kKvHeads * kHeadDim); },
         "VoxCPM2Transformer: Q/K/V head_dim mismatch for tst: q=4 k=8 v=4\n"},
        {"output projection", [](Stack& s) { s.add("tst.blk.0.attn_output.weight", kHeads * kHeadDim, kHidden + 1); },
         "VoxCPM2Transformer: attention output projection shape mismatch for tst: got [16, 17], expected [16, 16]\n"},
        {"later layer ffn", [](Stack& s) { s.add("tst.blk.1.ffn_down.weight", kFf + 1, kHidden); },
         "VoxCPM2Transformer: FFN down projection shape mismatch for tst\n"},
        {"later layer norm", [](Stack& s) { s.add("tst.blk.1.ffn_norm.weight", kHidden + 2, 1, true); },
         "VoxCPM2Transformer: norm shape mismatch for tst\n"},
        {"output norm", [](Stack& s) { s.add("tst.norm.weight", kHidden - 1, 1, true); },
         "VoxCPM2Transformer: norm shape mismatch for tst\n"},
        {"later layer width", [](Stack& s) { s.add("tst.blk.1.attn_q.weight", kHidden + 1, kHeads * kHeadDim); },
         "VoxCPM2Transformer: invalid attention projection shapes for tst\n"},
    };
    for (const Case& c : cases) {
        // A fresh stack for each case keeps one edit from hiding another.
        Stack s;
        c.edit(s);
        EXPECT_EQ(bind_log(s.tensors, tiny_config(), false), c.log) << c.name;
    }
}

TEST(Transformer, HelpersForGuidancePairsAndRope) {
    EXPECT_EQ(voxcpm2_rope_attn_factor(32768, 32768), 1.0f);
    // Doubling the length gives ln 2 / ln 32768 = 1/15, as 32768 is 2 to the 15th, so the factor
    // is sqrt(16/15), about 1.033.
    EXPECT_NEAR(voxcpm2_rope_attn_factor(65536, 32768), std::sqrt(1 + std::log(2.0) / std::log(32768.0)), 1e-6);
    EXPECT_EQ(voxcpm2_get_rope_factors().size(), 64u);
    EXPECT_FLOAT_EQ(voxcpm2_get_rope_factors().back(), 31.023924f);

    tensor::Context* ctx = tensor::init({1u << 20, nullptr, false});
    Tensor* pos = voxcpm2_build_cfg_pair_positions(ctx, 3);
    // Both branches count from 0, so each is rotated as if it stood alone.
    const std::vector<int32_t> expect_pos = {0, 1, 2, 0, 1, 2};
    EXPECT_EQ(std::vector<int32_t>(static_cast<int32_t*>(pos->data), static_cast<int32_t*>(pos->data) + 6), expect_pos);
    Tensor* mask = voxcpm2_build_cfg_pair_attention_mask(ctx, 3);
    ASSERT_EQ(mask->ne[0], 6);
    // The mask has 256 rows although the pair has 6 tokens; the checks below cover those first 6.
    ASSERT_EQ(mask->ne[1], 256);
    EXPECT_EQ(mask->type, tensor::Type::F16);
    const auto* m = static_cast<const tensor::fp16_t*>(mask->data);
    for (int r = 0; r < 6; ++r)
        for (int j = 0; j < 6; ++j) {
            const float v = tensor::fp16_to_fp32(m[r * 6 + j]);
            // Both tokens in the same half means the same branch, where nothing is masked, later
            // tokens included. Across branches the value is minus infinity, which softmax turns
            // into a weight of 0.
            if ((r < 3) == (j < 3)) {
                EXPECT_EQ(v, 0.0f);
            } else {
                EXPECT_TRUE(std::isinf(v) && v < 0);
            }
        }
    tensor::free(ctx);
}

// Plain double-precision reference of the whole stack for n tokens with a causal mask.
std::vector<double> reference(const TensorMap& t, const std::vector<float>& x_in, int n, const float* factors) {
    const auto w = [&](const std::string& name) { return static_cast<const float*>(t.at(name)->data); };
    // The input index is the tensor's first dimension, so the weights of one output lie next to
    // each other.
    const auto matvec = [](const float* m, int in, int out, const std::vector<double>& v) {
        std::vector<double> r(size_t(out), 0.0);
        for (int o = 0; o < out; ++o)
            for (int i = 0; i < in; ++i) r[size_t(o)] += double(m[o * in + i]) * v[size_t(i)];
        return r;
    };
    const auto rms = [](const std::vector<double>& v, const float* g) {
        double ss = 0;
        for (double a : v) ss += a * a;
        // The small constant inside the root keeps an all-zero row from dividing by zero.
        const double f = 1.0 / std::sqrt(ss / double(v.size()) + 1e-5);
        std::vector<double> r(v.size());
        for (size_t i = 0; i < v.size(); ++i) r[i] = v[i] * f * g[i];
        return r;
    };
    const auto rope = [&](std::vector<double>& v, int heads, int pos) {
        for (int h = 0; h < heads; ++h)
            for (int i = 0; i < kHeadDim / 2; ++i) {
                // The angle falls with the pair's index and is divided by its factor. At position
                // 2, pair 1 has 2 * 10000^-0.5 = 0.02, and a factor of 3 makes it about 0.0067. At
                // position 0 nothing turns.
                const double theta = pos * std::pow(10000.0, -2.0 * i / kHeadDim) / (factors ? factors[i] : 1.0);
                double& a = v[size_t(h * kHeadDim + i)];
                // The partner of an element is half a head further on, not its neighbour: in a
                // head of 4 the pairs are 0 with 2 and 1 with 3.
                double& b = v[size_t(h * kHeadDim + i + kHeadDim / 2)];
                // Both old values are kept, because a is overwritten before b is computed from it.
                const double a0 = a, b0 = b;
                a = a0 * std::cos(theta) - b0 * std::sin(theta);
                b = a0 * std::sin(theta) + b0 * std::cos(theta);
            }
    };
    std::vector<std::vector<double>> x(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) x[size_t(j)].assign(x_in.begin() + j * kHidden, x_in.begin() + (j + 1) * kHidden);
    for (int il = 0; il < kLayers; ++il) {
        const std::string p = "tst.blk." + std::to_string(il) + ".";
        const size_t nn = static_cast<size_t>(n);
        std::vector<std::vector<double>> q(nn), k(nn), v(nn);
        for (int j = 0; j < n; ++j) {
            const auto h = rms(x[size_t(j)], w(p + "attn_norm.weight"));
            q[size_t(j)] = matvec(w(p + "attn_q.weight"), kHidden, kHeads * kHeadDim, h);
            k[size_t(j)] = matvec(w(p + "attn_k.weight"), kHidden, kKvHeads * kHeadDim, h);
            v[size_t(j)] = matvec(w(p + "attn_v.weight"), kHidden, kKvHeads * kHeadDim, h);
            // Queries and keys are rotated, values are not: position affects who attends to whom,
            // not what is passed on.
            rope(q[size_t(j)], kHeads, j);
            rope(k[size_t(j)], kKvHeads, j);
        }
        for (int j = 0; j < n; ++j) {
            std::vector<double> merged(size_t(kHeads * kHeadDim), 0.0);
            for (int hh = 0; hh < kHeads; ++hh) {
                // Query heads 0 and 1 use key/value head 0, heads 2 and 3 use head 1.
                const int kv = hh / (kHeads / kKvHeads);
                std::vector<double> s(static_cast<size_t>(j + 1));
                double mx = -1e300, sum = 0;
                // Stopping at j is the causal mask: a row sees itself and earlier rows.
                for (int t2 = 0; t2 <= j; ++t2) {
                    double d = 0;
                    for (int e = 0; e < kHeadDim; ++e)
                        d += q[size_t(j)][size_t(hh * kHeadDim + e)] * k[size_t(t2)][size_t(kv * kHeadDim + e)];
                    s[size_t(t2)] = d / std::sqrt(double(kHeadDim));
                    mx = std::max(mx, s[size_t(t2)]);
                }
                // Subtracting the largest score first keeps exp from overflowing and leaves the
                // ratios unchanged. The scores are replaced by their exponentials while these are
                // summed.
                for (double& a : s) sum += (a = std::exp(a - mx));
                for (int t2 = 0; t2 <= j; ++t2)
                    for (int e = 0; e < kHeadDim; ++e)
                        merged[size_t(hh * kHeadDim + e)] += s[size_t(t2)] / sum * v[size_t(t2)][size_t(kv * kHeadDim + e)];
            }
            const auto o = matvec(w(p + "attn_output.weight"), kHeads * kHeadDim, kHidden, merged);
            // The attention result is added before the feed-forward norm reads the row, so the
            // second half of the layer works on the updated values.
            for (int e = 0; e < kHidden; ++e) x[size_t(j)][size_t(e)] += o[size_t(e)];
            const auto h = rms(x[size_t(j)], w(p + "ffn_norm.weight"));
            auto g = matvec(w(p + "ffn_gate.weight"), kHidden, kFf, h);
            const auto u = matvec(w(p + "ffn_up.weight"), kHidden, kFf, h);
            // The gate goes through SiLU, g times the sigmoid of g, and then scales the second
            // projection element by element.
            for (int e = 0; e < kFf; ++e) g[size_t(e)] = g[size_t(e)] / (1 + std::exp(-g[size_t(e)])) * u[size_t(e)];
            const auto d = matvec(w(p + "ffn_down.weight"), kFf, kHidden, g);
            for (int e = 0; e < kHidden; ++e) x[size_t(j)][size_t(e)] += d[size_t(e)];
        }
    }
    std::vector<double> out;
    for (int j = 0; j < n; ++j) {
        // The output norm is applied once after the last layer, to each row by itself.
        const auto y = rms(x[size_t(j)], w("tst.norm.weight"));
        out.insert(out.end(), y.begin(), y.end());
    }
    return out;
}

struct Runner {
    tensor::Backend* backend = tensor::backend_cpu_init();
    ~Runner() { tensor::backend_free(backend); }

    // Computes the graph of out (plus writes, after it) and returns out's values.
    std::vector<float> run(tensor::Context* ctx, Tensor* out, const std::vector<Tensor*>& writes = {}) {
        // A graph function returns null when it refuses its input. That is reported here, and an
        // empty result is returned instead of computing with it.
        EXPECT_NE(out, nullptr);
        if (!out) return {};
        tensor::Graph* g = tensor::new_graph_custom(ctx, 8192, false);
        tensor::build_forward_expand(g, out);
        // Nothing in out's own graph depends on the cache writes, so they have to be added by
        // hand. Left out, they would not be computed and a later step would read a cache never
        // filled.
        for (Tensor* w : writes) tensor::build_forward_expand(g, w);
        tensor::Gallocr* ga = tensor::gallocr_new(tensor::backend_cpu_buffer_type());
        // Has to come before allocation: without the mark, out's memory may be given to a node
        // computed after it, such as a cache write.
        tensor::set_output(out);
        EXPECT_TRUE(tensor::gallocr_alloc_graph(ga, g));
        EXPECT_EQ(tensor::backend_graph_compute(backend, g), tensor::Status::SUCCESS);
        std::vector<float> r(size_t(tensor::nelements(out)));
        // The values are copied before the allocator is freed, because its buffer holds them.
        tensor::backend_tensor_get(out, r.data(), 0, r.size() * sizeof(float));
        tensor::gallocr_free(ga);
        return r;
    }
};

// The tiny stack bound with rotary positions on.
struct RotaryStack {
    Stack s;
    VoxCPM2TransformerConfig c = tiny_config();
    VoxCPM2TransformerWeights w;
    // Fatal assertions cannot be used in a constructor, so the result is stored and each test
    // asserts it.
    bool bound = false;
    RotaryStack() {
        c.no_rope = false;
        bound = voxcpm2_bind_transformer_weights(s.tensors, "tst", c, w);
    }
};

Tensor* causal_mask(tensor::Context* ctx, int n) {
    std::vector<float> m(size_t(n * n), 0.0f);
    // Row r sees columns 0 to r. For n = 3, row 1 is 0, 0, minus infinity.
    for (int r = 0; r < n; ++r)
        for (int j = r + 1; j < n; ++j) m[size_t(r * n + j)] = -INFINITY;
    return tensor::new_constant_2d(ctx, tensor::Type::F32, n, n, m.data());
}

std::vector<float> inputs(int n) {
    // The generator is seeded on each call, so a longer input begins with the same rows as a
    // shorter one.
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> dist(-1, 1);
    std::vector<float> x(size_t(n * kHidden));
    for (float& v : x) v = dist(rng);
    return x;
}

TEST(Transformer, FullPassMatchesReferenceWithRopeFactors) {
    Stack s;
    VoxCPM2TransformerConfig c = tiny_config();
    VoxCPM2TransformerWeights w;
    ASSERT_TRUE(voxcpm2_bind_transformer_weights(s.tensors, "tst", c, w));
    Runner r;
    // One factor for each rotated pair of a head, so two for a head width of 4. They differ, so
    // that a swapped or ignored factor shows in the result.
    const std::vector<float> factors = {1.0f, 3.0f};
    w.rope_freq_factors = voxcpm2_build_freq_factors(factors, r.backend, w.rope_ctx, w.rope_buffer);
    ASSERT_NE(w.rope_freq_factors, nullptr);
    const int n = 5;
    const std::vector<float> x = inputs(n);
    tensor::Context* ctx = tensor::init({0, nullptr, true});
    Tensor* xin = tensor::new_constant_2d(ctx, tensor::Type::F32, kHidden, n, x.data());
    // Null positions mean counting from 0, which is what the reference does with its row index.
    const std::vector<float> got = r.run(ctx, voxcpm2_transformer_forward(ctx, c, w, xin, nullptr, causal_mask(ctx, n)));
    const std::vector<double> want = reference(s.tensors, x, n, factors.data());
    ASSERT_EQ(got.size(), want.size());
    // The tolerance is wider than in the tests below, because single precision is compared here
    // with double.
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 2e-4) << i;
    tensor::free(ctx);
}

TEST(Transformer, PrefillThenStepEqualsFullPass) {
    Stack s;
    VoxCPM2TransformerConfig c = tiny_config();
    VoxCPM2TransformerWeights w;
    ASSERT_TRUE(voxcpm2_bind_transformer_weights(s.tensors, "tst", c, w));
    Runner r;
    VoxCPM2KVCache cache;
    ASSERT_TRUE(cache.init(c.n_layer, c.n_kv_heads, c.max_seq_len, c.head_dim, r.backend));
    const int n = 6;
    // Seven rows: six go through prefill and the seventh through a single step, which must equal
    // the last row of the full pass.
    const std::vector<float> x = inputs(n + 1);

    tensor::Context* full_ctx = tensor::init({0, nullptr, true});
    Tensor* all = tensor::new_constant_2d(full_ctx, tensor::Type::F32, kHidden, n + 1, x.data());
    const std::vector<float> full = r.run(full_ctx, voxcpm2_transformer_forward(full_ctx, c, w, all, nullptr,
                                                                                causal_mask(full_ctx, n + 1)));

    tensor::Context* pre_ctx = tensor::init({0, nullptr, true});
    std::vector<Tensor*> writes;
    Tensor* head = tensor::new_constant_2d(pre_ctx, tensor::Type::F32, kHidden, n, x.data());
    const std::vector<float> pre = r.run(
        pre_ctx, voxcpm2_transformer_forward_prefill(pre_ctx, c, w, head, 0, n, cache, causal_mask(pre_ctx, n), &writes),
        writes);
    // Two writes a layer, so four for this stack.
    EXPECT_EQ(writes.size(), size_t(2 * kLayers));

    tensor::Context* step_ctx = tensor::init({0, nullptr, true});
    // The list still holds tensors of the prefill graph, which must not enter the step's graph.
    writes.clear();
    // Starts at value 6 * 16 = 96, the beginning of the seventh row.
    Tensor* last = tensor::new_constant_1d(step_ctx, tensor::Type::F32, kHidden, x.data() + n * kHidden);
    const std::vector<float> step =
        r.run(step_ctx, voxcpm2_transformer_forward_step(step_ctx, c, w, last, n, cache, &writes), writes);

    for (int i = 0; i < n * kHidden; ++i) EXPECT_NEAR(pre[size_t(i)], full[size_t(i)], 1e-5) << i;
    for (int i = 0; i < kHidden; ++i) EXPECT_NEAR(step[size_t(i)], full[size_t(n * kHidden + i)], 1e-5) << i;

    // Steps refuse positions outside the cache instead of writing past it.
    ::testing::internal::CaptureStderr();
    // The cache has 64 positions, 0 to 63, so 64 is the first one refused.
    EXPECT_EQ(voxcpm2_transformer_forward_step(step_ctx, c, w, last, c.max_seq_len, cache, &writes), nullptr);
    // These positions lie inside the cache, but the input holds one row while two are asked for.
    EXPECT_EQ(voxcpm2_transformer_forward_prefill(step_ctx, c, w, last, 0, 2, cache, nullptr, &writes), nullptr);
    ::testing::internal::GetCapturedStderr();
    tensor::free(full_ctx);
    tensor::free(pre_ctx);
    tensor::free(step_ctx);
}

// Runs the two halves of the input alone, then together in one pass of six rows. Equal results
// show that the pair's mask keeps the branches apart and that its positions start again for the
// second one.
TEST(Transformer, GuidancePairInOneBatchEqualsTwoPasses) {
    RotaryStack t;
    ASSERT_TRUE(t.bound);
    const VoxCPM2TransformerConfig& c = t.c;
    const VoxCPM2TransformerWeights& w = t.w;
    Runner r;
    const int len = 3;
    const std::vector<float> x = inputs(2 * len);
    std::vector<float> separate;
    for (int b = 0; b < 2; ++b) {
        tensor::Context* ctx = tensor::init({0, nullptr, true});
        Tensor* xin = tensor::new_constant_2d(ctx, tensor::Type::F32, kHidden, len, x.data() + b * len * kHidden);
        // No mask is given, so each row sees its whole branch, as within the paired mask.
        const std::vector<float> out = r.run(ctx, voxcpm2_transformer_forward(ctx, c, w, xin, nullptr, nullptr));
        separate.insert(separate.end(), out.begin(), out.end());
        tensor::free(ctx);
    }
    tensor::Context* ctx = tensor::init({0, nullptr, true});
    Tensor* xin = tensor::new_constant_2d(ctx, tensor::Type::F32, kHidden, 2 * len, x.data());
    const std::vector<float> paired =
        r.run(ctx, voxcpm2_transformer_forward(ctx, c, w, xin, voxcpm2_build_cfg_pair_positions(ctx, len),
                                               voxcpm2_build_cfg_pair_attention_mask(ctx, len)));
    ASSERT_EQ(paired.size(), separate.size());
    for (size_t i = 0; i < paired.size(); ++i) EXPECT_NEAR(paired[i], separate[i], 1e-5) << i;
    tensor::free(ctx);
}

// A pass that keeps some rows forms only those in its last layer, with the same bits as the full
// pass gives them: one branch, and both branches of a guidance pair.
TEST(Transformer, KeptRowsEqualThoseOfTheFullPass) {
    RotaryStack t;
    ASSERT_TRUE(t.bound);
    const VoxCPM2TransformerConfig& c = t.c;
    const VoxCPM2TransformerWeights& w = t.w;
    Runner r;
    // Keeps rows 2, 3 and 4 of five. Starting above 0 matters: an offset that got lost would not
    // show with the first rows.
    const int len = 5, first = 2, count = 3;
    const std::vector<float> x = inputs(2 * len);
    for (const int planes : {1, 2}) {
        const bool pair = planes == 2;
        // Each pass in a context of its own, as each graph of the runtime has.
        const auto pass = [&](bool keep, int kept_first) {
            tensor::Context* ctx = tensor::init({0, nullptr, true});
            Tensor* xin = tensor::new_constant_2d(ctx, tensor::Type::F32, kHidden, planes * len, x.data());
            VoxCPM2KeptRows kept;
            kept.first = kept_first;
            kept.count = count;
            kept.planes = planes;
            // The distance between the starts of two branches in the input, so the second branch's
            // kept rows begin at 5 + 2 = 7.
            kept.plane_stride = len;
            // The kept rows keep their places in the input, 2 to 4. Numbered from 0, they would be
            // rotated wrongly in the last layer.
            kept.positions = pair ? voxcpm2_build_cfg_pair_positions(ctx, count, kept_first)
                                  : voxcpm2_build_positions(ctx, count, kept_first);
            // The last layer has fewer rows asking than can be seen, so a pair needs a separate
            // mask for it; a single branch has none.
            kept.mask = pair ? voxcpm2_build_cfg_pair_attention_mask(ctx, len, count) : nullptr;
            Tensor* positions = pair ? voxcpm2_build_cfg_pair_positions(ctx, len) : nullptr;
            Tensor* mask = pair ? voxcpm2_build_cfg_pair_attention_mask(ctx, len) : nullptr;
            Tensor* out = voxcpm2_transformer_forward(ctx, c, w, xin, positions, mask, keep ? &kept : nullptr);
            // A refusal gives an empty vector, which the last check of the loop relies on. The
            // values are copied out before the context is freed.
            const std::vector<float> values = out ? r.run(ctx, out) : std::vector<float>{};
            tensor::free(ctx);
            return values;
        };
        const std::vector<float> full = pass(false, first), got = pass(true, first);
        // The result holds just the kept rows of all branches: 48 values for one branch, 96 for a
        // pair.
        ASSERT_EQ(got.size(), size_t(planes * count * kHidden));
        for (int p = 0; p < planes; ++p) {
            for (int i = 0; i < count * kHidden; ++i) {
                // The full pass has all five rows of a branch, the kept result three. For the
                // second branch the full index starts at 7 * 16 = 112, the kept one at 48.
                const size_t row = size_t(p * len + first) * kHidden + size_t(i);
                EXPECT_EQ(got[size_t(p * count * kHidden + i)], full[row]) << planes << " " << i;
            }
        }
        ::testing::internal::CaptureStderr();
        // Starting at row 4, three rows would reach row 6 of a five-row branch. In a pair, rows 5
        // and 6 do exist but belong to the other branch, so the limit has to be the branch and not
        // the whole input.
        EXPECT_TRUE(pass(true, len - 1).empty());
        EXPECT_NE(::testing::internal::GetCapturedStderr().find("kept rows outside the input"), std::string::npos);
    }
}

}  // namespace
