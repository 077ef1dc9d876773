/*
 * Tests the LocDiT model: how it loads and refuses fixtures, its time embeddings against a
 * double-precision calculation, and the conditioned and unconditioned velocities of a guidance
 * pair. Model loads a fixture on its own backend and keeps the load's stderr text, while Graph
 * holds the context in which a test builds its outputs. Several outputs are usually built in one
 * Graph and computed together by a single run() on the Model's backend. Where both are used, the
 * Model is created first and so outlives the Graph.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "component_harness.h"
#include "test_models/acoustic_model.h"
#include "test_models/fixture_files.h"
#include "voxcpm2_locdit.h"

namespace {

using harness::captured_stderr;
using harness::expect_near;
using harness::host_linear;
using harness::random_values;
using tensor::Tensor;

// These match the fixture. One patch, and so one velocity, is 8 * 4 = 32 values.
constexpr int kHidden = 64, kFeat = 8, kFrames = 4;

std::string acoustic_path(const std::string& name, const test_models::AcousticModelOptions& options = {}) {
    return test_models::acoustic_model_path("locdit_" + name, options);
}

// Loads in the constructor and holds the model together with its backend, so a test can go
// straight to checking the result or the log.
struct Model {
    tensor::Backend* backend = tensor::backend_cpu_init();
    LocDiTModel dit;
    std::string log;

    // Pass expect = false for fixtures that must be refused. The check is not fatal, so the test
    // goes on with the model in whatever state the load left it.
    explicit Model(const std::string& path, bool expect = true) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(dit.init_from_gguf(path, backend), expect);
        log = captured_stderr();
    }
    ~Model() {
        // Freed explicitly because member destructors run after this body, by which time the
        // backend is already gone.
        dit.free();
        tensor::backend_free(backend);
    }
};

// One graph context whose tensors all get memory, so every output can be read after the compute.
struct Graph {
    tensor::Context* ctx = tensor::init({0, nullptr, true});
    ~Graph() { tensor::free(ctx); }

    // The second dimension follows from the data, so 32 values at ne0 = 8 become [8, 4]. The size
    // of v must be a multiple of ne0. An empty vector gives a tensor with zero columns, which is
    // how the tests express "no prefix frames".
    Tensor* constant(const std::vector<float>& v, int64_t ne0) {
        if (v.empty()) return tensor::new_tensor_2d(ctx, tensor::Type::F32, ne0, 0);
        return tensor::new_constant_2d(ctx, tensor::Type::F32, ne0, int64_t(v.size()) / ne0, v.data());
    }

    // Returns one vector per output, in the order given. The size check here is not fatal, so
    // callers assert the size themselves before indexing.
    std::vector<std::vector<float>> run(tensor::Backend* backend, const std::vector<Tensor*>& outputs) {
        std::vector<std::vector<float>> values = harness::compute(ctx, backend, outputs);
        EXPECT_EQ(values.size(), outputs.size()) << "an output is missing or the compute failed";
        return values;
    }
};

// Sines fill the first half and cosines the second. Dividing by half - 1 makes the frequencies run
// from exactly 1 down to 1 / 10000: at t = 0.5 the last phase is 500 * 0.0001 = 0.05. At t = 0 the
// result is 32 zeros followed by 32 ones.
std::vector<double> embedding(double t) {
    const int half = kHidden / 2;
    std::vector<double> e(kHidden);
    for (int i = 0; i < half; ++i) {
        const double phase = t * 1000.0 * std::exp(-std::log(10000.0) * i / (half - 1));
        e[size_t(i)] = std::sin(phase);
        e[size_t(i + half)] = std::cos(phase);
    }
    return e;
}

// Embeds t, then applies linear, SiLU and linear. The weights are parameters so that the time and
// delta-time networks can share this reference.
std::vector<double> mlp(const Tensor* w1, const Tensor* b1, const Tensor* w2, const Tensor* b2, double t) {
    std::vector<double> h = host_linear(w1, b1, embedding(t));
    for (double& v : h) v = v / (1 + std::exp(-v));
    return host_linear(w2, b2, h);
}

TEST(LocDiT, LoadsTheFixtureAndReadsItsVersion) {
    Model m(acoustic_path("valid"));
    EXPECT_EQ(m.log,
              "LocDiTModel: loaded layers=2 hidden=64 feat_dim=8 patch_size=4 cfg=2.000 mode=v2-mu-time-tokens\n");
    EXPECT_EQ(m.dit.config.transformer.max_seq_len, 4096);
    EXPECT_NE(m.dit.weights.transformer.rope_freq_factors, nullptr);

    test_models::AcousticModelOptions unversioned;
    // Without a version key the model has to come up in the version 2 mode. The different guidance
    // rate shows that the logged value is read from the file.
    unversioned.omitted_keys = {"voxcpm.model_version"};
    unversioned.cfg_rate = 1.5f;
    Model m2(acoustic_path("unversioned", unversioned));
    EXPECT_EQ(m2.log,
              "LocDiTModel: loaded layers=2 hidden=64 feat_dim=8 patch_size=4 cfg=1.500 mode=v2-mu-time-tokens\n");

    test_models::AcousticModelOptions v1;
    v1.model_version = 1.0f;
    Model m3(acoustic_path("v1", v1));
    EXPECT_TRUE(m3.dit.config.mu_plus_time);
    EXPECT_NE(m3.log.find("mode=v1-mu-plus-time\n"), std::string::npos);

    // Checks that free() restores the defaults, including the mode flag set by version 1. The
    // Model destructor calls free() again on the same object, so repeated calls have to work.
    m3.dit.free();
    EXPECT_EQ(m3.dit.config.feat_dim, 64);
    EXPECT_EQ(m3.dit.config.transformer.hidden_size, 1024);
    EXPECT_FALSE(m3.dit.config.mu_plus_time);
    EXPECT_EQ(m3.dit.store, nullptr);
    EXPECT_TRUE(m3.dit.weights.transformer.layers.empty());
}

TEST(LocDiT, FeatDimComesFromTheInputProjection) {
    test_models::AcousticModelOptions o;
    // Every tensor that touches the feature width is changed together, so the file stays
    // consistent. No key is altered, which leaves the tensor shapes as the source of the 10.
    o.reshaped_tensors = {{"locdit.in_proj.weight", {10, kHidden}},
                          {"locdit.cond_proj.weight", {10, kHidden}},
                          {"locdit.out_proj.weight", {kHidden, 10}},
                          {"locdit.out_proj.bias", {10}}};
    Model m(acoustic_path("feat10", o));
    EXPECT_EQ(m.dit.config.feat_dim, 10);
}

TEST(LocDiT, RefusesMalformedFiles) {
    struct Case {
        const char* name;
        test_models::AcousticModelOptions options;
        // Compared with the end of the log only, so lines printed earlier in the load do not
        // matter.
        std::string last_line;
    };
    const auto missing = [](const char* t) {
        test_models::AcousticModelOptions o;
        o.missing_tensors = {t};
        return o;
    };
    // The named tensor gets a shape one larger than expected in its last dimension, as in [8, 65]
    // for [8, 64] or [64, 9] for [64, 8].
    const auto wrong = [](const char* t) {
        test_models::AcousticModelOptions o;
        o.wrong_shape_tensor = t;
        return o;
    };
    const Case cases[] = {
        {"no_delta_bias", missing("locdit.delta_time_mlp.linear_2.bias"),
         "LocDiTModel: missing projection or time MLP tensors\n"},
        {"no_norm", missing("locdit.norm.weight"),
         "VoxCPM2Transformer: missing tensor locdit.norm.weight or locdit.output_norm.weight\n"},
        {"in_proj", wrong("locdit.in_proj.weight"),
         "LocDiTModel: in_proj.weight shape mismatch: got [8, 65], expected [8, 64]\n"},
        {"cond_proj", wrong("locdit.cond_proj.weight"),
         "LocDiTModel: cond_proj.weight shape mismatch: got [8, 65], expected [8, 64]\n"},
        {"out_proj", wrong("locdit.out_proj.weight"),
         "LocDiTModel: out_proj.weight shape mismatch: got [64, 9], expected [64, 8]\n"},
        {"in_bias", wrong("locdit.in_proj.bias"), "LocDiTModel: projection bias shape mismatch\n"},
        {"out_bias", wrong("locdit.out_proj.bias"), "LocDiTModel: projection bias shape mismatch\n"},
        {"time_out", wrong("locdit.time_mlp.linear_2.weight"), "LocDiTModel: time MLP shape mismatch\n"},
        {"delta_in", wrong("locdit.delta_time_mlp.linear_1.bias"), "LocDiTModel: time MLP shape mismatch\n"},
    };
    for (const Case& c : cases) {
        Model m(acoustic_path(std::string("bad_") + c.name, c.options), false);
        // Has to be fatal: with a shorter log the subtraction in the next line would wrap around
        // and substr would throw.
        ASSERT_GE(m.log.size(), c.last_line.size()) << c.name;
        EXPECT_EQ(m.log.substr(m.log.size() - c.last_line.size()), c.last_line) << c.name << ": " << m.log;
        EXPECT_EQ(m.dit.store, nullptr) << c.name;
        // The default of 64 instead of the fixture's 8 shows that a refused load leaves no
        // configuration behind.
        EXPECT_EQ(m.dit.config.feat_dim, 64) << c.name;
    }
    LocDiTModel dit;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(dit.init_from_gguf(acoustic_path("valid"), nullptr));
    EXPECT_EQ(captured_stderr(), "LocDiTModel: backend is null\n");
}

TEST(LocDiT, InitManualAdoptsAndValidatesWeights) {
    Model m(acoustic_path("valid"));
    // Declared after m and therefore destroyed before it, so the borrowed tensors outlive the
    // model that adopted them.
    LocDiTModel adopted;
    EXPECT_TRUE(adopted.init_manual(m.dit.config, m.dit.weights));
    EXPECT_EQ(adopted.weights.transformer.rope_ctx, nullptr);  // the caller keeps its factors
    adopted.free();
    // Freeing the adopting model must not release the rotary factors, which still belong to m.
    EXPECT_NE(m.dit.weights.transformer.rope_freq_factors->data, nullptr);

    VoxCPM2LocDiTConfig short_stack = m.dit.config;
    // The configuration asks for three layers while the weights hold two, so the call must be
    // refused before a graph could index a layer that is not there.
    short_stack.transformer.n_layer = 3;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(adopted.init_manual(short_stack, m.dit.weights));
    EXPECT_EQ(captured_stderr(), "LocDiTModel: missing transformer weights\n");
    EXPECT_EQ(adopted.weights.in_proj_weight, nullptr);
}

TEST(LocDiT, TimeEmbeddingsMatchAPlainReference) {
    Model m(acoustic_path("valid"));
    const VoxCPM2LocDiTWeights& w = m.dit.weights;
    Graph g;
    const float t = 0.787785f;
    Tensor* t_in = tensor::new_constant_f32(g.ctx, t);
    // Three stages in one graph: the raw embedding, the embedding after the time network, and the
    // full token with a delta time of zero. A failure then shows which stage went wrong.
    const auto out = g.run(m.backend, {m.dit.sinusoidal_embedding(g.ctx, t_in, kHidden, 1000.0f),
                                       m.dit.build_time_embedding(g.ctx, t),
                                       m.dit.build_time_token(g.ctx, t_in, tensor::new_constant_f32(g.ctx, 0.0f))});
    ASSERT_EQ(out.size(), 3u);
    const std::vector<double> e = embedding(t);
    // Phases reach 0.787785 * 1000, about 788, where neighbouring floats are roughly 6e-5 apart.
    // Sines and cosines of such phases need a looser tolerance than most checks in these tests.
    expect_near(out[0], {e.begin(), e.end()}, 2e-3f, "embedding");
    const std::vector<double> time = mlp(w.time_mlp_linear_1_weight, w.time_mlp_linear_1_bias,
                                         w.time_mlp_linear_2_weight, w.time_mlp_linear_2_bias, t);
    expect_near(out[1], {time.begin(), time.end()}, 2e-3f, "time MLP");
    // A delta of zero still contributes: its embedding has ones in the cosine half, so this
    // network's output has to be computed and added rather than skipped.
    const std::vector<double> delta = mlp(w.delta_time_mlp_linear_1_weight, w.delta_time_mlp_linear_1_bias,
                                          w.delta_time_mlp_linear_2_weight, w.delta_time_mlp_linear_2_bias, 0.0);
    std::vector<float> token(kHidden);
    for (int i = 0; i < kHidden; ++i) token[size_t(i)] = float(time[size_t(i)] + delta[size_t(i)]);
    expect_near(out[2], token, 2e-3f, "time token");

    // Rows of the precomputed table are these tokens, in list order.
    const std::vector<float> table = m.dit.precompute_cfg_time_table({1.0f, t}, nullptr);
    ASSERT_EQ(table.size(), size_t(2 * kHidden));
    // t is second in the list, so its row starts at element 64. It is compared with the graph's
    // token, not the reference, which permits the tighter tolerance.
    expect_near({table.begin() + kHidden, table.end()}, out[2], 1e-5f, "table row");

    ::testing::internal::CaptureStderr();
    // An empty list is a valid request and returns an empty table silently. The unloaded model
    // below also returns an empty table but has to say why.
    EXPECT_TRUE(m.dit.precompute_cfg_time_table({}, nullptr).empty());
    EXPECT_EQ(captured_stderr(), "");
    LocDiTModel unloaded;
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(unloaded.precompute_cfg_time_table({0.5f}, nullptr).empty());
    EXPECT_EQ(captured_stderr(), "LocDiTModel: cannot precompute time table without backend\n");
}

// Inputs of one guidance pair: a patch, its prefix frames and a condition of `tokens` tokens.
struct PairInputs {
    std::vector<float> x = random_values(kFeat * kFrames, 1);
    std::vector<float> cond = random_values(kFeat * kFrames, 2);
    std::vector<float> mu;
    // Flat storage of tokens * 64 values, so two tokens give 128.
    explicit PairInputs(int tokens) : mu(random_values(size_t(tokens) * kHidden, 3)) {}
};

// Conditioned and unconditioned velocities, then forward_single and the plain-guidance form.
std::vector<std::vector<float>> run_pair(const Model& m, const PairInputs& in, int cond_frames, float t) {
    Graph g;
    Tensor* x = g.constant(in.x, kFeat);
    // Passed as a single column, [128, 1] for two tokens. Splitting it into tokens of the hidden
    // width is left to the model.
    Tensor* mu = g.constant(in.mu, int64_t(in.mu.size()));
    Tensor* cond = cond_frames ? g.constant(in.cond, kFeat) : g.constant({}, kFeat);
    Tensor* t_in = tensor::new_constant_f32(g.ctx, t);
    Tensor* dt_in = tensor::new_constant_f32(g.ctx, 0.0f);
    // Output parameters of the pair call. Starting from null makes a refused build visible,
    // because nothing is assigned then.
    Tensor* c = nullptr;
    Tensor* u = nullptr;
    m.dit.forward_cfg_pair(g.ctx, x, mu, t_in, cond, dt_in, c, u);
    Tensor* single = m.dit.forward_single(g.ctx, x, mu, t_in, cond, dt_in);
    // This overload takes times and guidance rate as plain numbers and returns the combined
    // velocity. The 2.5 has to match the factor used by the test that recomputes it.
    Tensor* guided = m.dit.forward_cfg_pair(g.ctx, x, mu, t, cond, 0.0f, 2.5f);
    // Guards the shape checks only. A missing output is reported later by run().
    if (c) {
        EXPECT_EQ(c->ne[0], kFeat);
        EXPECT_EQ(c->ne[1], kFrames);
    }
    // Callers rely on this order: 0 conditioned, 1 unconditioned, 2 single, 3 guided.
    return g.run(m.backend, {c, u, single, guided});
}

TEST(LocDiT, BatchedPairEqualsTwoSeparatePasses) {
    Model m(acoustic_path("valid"));
    for (int tokens : {1, 2}) {
        const PairInputs in(tokens);
        for (int cond_frames : {kFrames, 0}) {
            const std::string what = std::to_string(tokens) + " tokens, " + std::to_string(cond_frames) + " frames";
            // Large enough for both sequences of the pair to run in one batch. It is set again on
            // every pass because the code below lowers it.
            m.dit.config.transformer.max_seq_len = 4096;
            const auto batched = run_pair(m, in, cond_frames, 0.6f);
            // A pair longer than the limit runs as two passes: [mu, time, prefix, x] is 1 + tokens + 2 * 4 long.
            m.dit.config.transformer.max_seq_len = 2 * (tokens + 1 + cond_frames + kFrames) - 1;
            // With one token and four prefix frames, a sequence is 1 + 1 + 4 + 4 = 10 long and the
            // pair 20. The limit of 19 rules out the pair but still admits each half.
            const auto separate = run_pair(m, in, cond_frames, 0.6f);
            ASSERT_EQ(batched.size(), 4u) << what;
            ASSERT_EQ(separate.size(), 4u) << what;
            expect_near(batched[0], separate[0], 1e-4f, what + " conditioned");
            expect_near(batched[1], separate[1], 1e-4f, what + " unconditioned");
            expect_near(batched[2], separate[0], 1e-4f, what + " single");
            std::vector<float> guided(batched[0].size());
            for (size_t i = 0; i < guided.size(); ++i) {
                // Guidance starts at the unconditioned velocity and moves 2.5 times the way
                // towards the conditioned one. A rate of 1 would give the conditioned velocity
                // itself.
                guided[i] = batched[1][i] + 2.5f * (batched[0][i] - batched[1][i]);
            }
            expect_near(batched[3], guided, 1e-5f, what + " guided");
            // The equality checks above would also pass if both branches ignored the condition, so
            // the two velocities must differ by a measurable amount in total.
            float difference = 0;
            for (size_t i = 0; i < guided.size(); ++i) difference += std::fabs(batched[0][i] - batched[1][i]);
            EXPECT_GT(difference, 1e-3f) << what << ": the condition must reach the conditioned branch";
        }
    }
}

TEST(LocDiT, PrefixFramesAndConditionReachTheVelocity) {
    Model m(acoustic_path("valid"));
    PairInputs in(1);
    const auto with_prefix = run_pair(m, in, kFrames, 0.3f);
    const auto without_prefix = run_pair(m, in, 0, 0.3f);
    ASSERT_EQ(with_prefix.size(), 4u);
    ASSERT_EQ(without_prefix.size(), 4u);
    // An exact comparison is enough here: if the prefix frames were dropped, both runs would build
    // the same sequence and give equal values.
    EXPECT_NE(with_prefix[0], without_prefix[0]);

    // The unconditioned branch sees the condition scaled to zero, so a zero condition makes both equal.
    in.mu.assign(in.mu.size(), 0.0f);
    const auto zero = run_pair(m, in, kFrames, 0.3f);
    ASSERT_EQ(zero.size(), 4u);
    expect_near(zero[0], zero[1], 1e-6f, "zero condition");
}

TEST(LocDiT, VersionOneTakesOneTokenSummedWithTime) {
    test_models::AcousticModelOptions v1;
    v1.model_version = 1.0f;
    Model m(acoustic_path("v1", v1));
    const auto one = run_pair(m, PairInputs(1), kFrames, 0.5f);
    ASSERT_EQ(one.size(), 4u);
    // Prefix frames go into the sequence but not into the result: four prefix frames and four
    // patch frames go in, and 32 values for the patch alone come out.
    EXPECT_EQ(one[0].size(), size_t(kFeat * kFrames));

    Graph g;
    const PairInputs two(2);
    // Both have to remain null after the refusal, so a caller can tell that no velocity was built.
    Tensor* c = nullptr;
    Tensor* u = nullptr;
    ::testing::internal::CaptureStderr();
    // Two tokens, 128 values, cannot be summed with the one time token of version 1, so the call
    // is refused instead of using part of the condition.
    m.dit.forward_cfg_pair(g.ctx, g.constant(two.x, kFeat), g.constant(two.mu, 2 * kHidden),
                           tensor::new_constant_f32(g.ctx, 0.5f), nullptr, tensor::new_constant_f32(g.ctx, 0.0f), c, u);
    EXPECT_EQ(captured_stderr(), "LocDiTModel: a version 1 model takes exactly one condition token\n");
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(u, nullptr);
}

TEST(LocDiT, BuildersRefuseBrokenPreconditions) {
    Model m(acoustic_path("valid"));
    Graph g;
    ::testing::internal::CaptureStderr();
    // Four refusals in a row: a width of 9 where 8 is expected, a condition of 65 values that does
    // not divide into tokens of 64, an odd embedding size that cannot split into sine and cosine
    // halves, and a model without weights.
    EXPECT_EQ(m.dit.project_input(g.ctx, g.constant(random_values(9 * 4, 1), 9)), nullptr);
    EXPECT_EQ(m.dit.reshape_mu_tokens(g.ctx, g.constant(random_values(kHidden + 1, 1), kHidden + 1)), nullptr);
    EXPECT_EQ(m.dit.sinusoidal_embedding(g.ctx, tensor::new_constant_f32(g.ctx, 0.0f), 7, 1.0f), nullptr);
    EXPECT_EQ(LocDiTModel().forward_single(g.ctx, g.constant(random_values(64 * 4, 1), 64), nullptr, nullptr, nullptr,
                                           nullptr),
              nullptr);
    const std::string log = captured_stderr();
    // One line per refusal, so a builder that stays silent or reports twice changes the count.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 4) << log;
    // The refusals must come before any invalid operation reaches the context, which would
    // otherwise carry an error into later work.
    EXPECT_EQ(tensor::context_error(g.ctx), nullptr);
}

}  // namespace
