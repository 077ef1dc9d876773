/*
 * Runs the flow solver on a tiny loaded model and compares its results with an Euler step worked
 * out on the host. A Fixture loads the weights and holds fixed random inputs, and a Graph turns
 * those inputs into tensors of one context, where a test adds the solver's nodes before run
 * computes and downloads them. The Graph keeps a reference to its Fixture, so the Fixture has to
 * outlive it. The tests cover the time grid, guidance, skipped steps, the number of model passes,
 * temperature, precomputed times, refused settings and the form that runs step by step.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "component_harness.h"
#include "test_models/fixture_files.h"
#include "voxcpm2_cfm.h"
#include "voxcpm2_components.h"
#include "voxcpm2_locdit.h"

namespace {

using harness::expect_near;
using harness::random_values;
using tensor::Tensor;

// One patch is 8 * 4 = 32 floats. kHidden is both the length of the hidden vectors and the width
// of a time table row, so it must agree with the model in the fixture file.
constexpr int kHidden = 64, kFeat = 8, kFrames = 4, kPatch = kFeat * kFrames;

// The diffusion transformer and the projections of the tiny fixture, and one patch's inputs.
struct Fixture {
    // Members are initialised in declaration order, so the backend exists before the constructor
    // body loads weights onto it.
    tensor::Backend* backend = tensor::backend_cpu_init();
    LocDiTModel dit;
    VoxCPM2Projections projections;
    // Each input has its own seed, so using one in place of another changes the numbers.
    std::vector<float> noise = random_values(kPatch, 11);
    std::vector<float> cond = random_values(kPatch, 12);
    std::vector<float> lm_hidden = random_values(kHidden, 13);
    std::vector<float> residual_hidden = random_values(kHidden, 14);

    Fixture() {
        const std::string path = test_models::acoustic_model_path("cfm_valid");
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(dit.init_from_gguf(path, backend));
        EXPECT_TRUE(projections.init_from_gguf(path, backend));
        // This flushes the engine's buffered log before ending the capture; otherwise load
        // messages could turn up in a later capture and upset the check on how the log begins.
        harness::captured_stderr();
    }
    ~Fixture() {
        // The weights were loaded onto the backend, so they are released before it.
        dit.free();
        projections.free();
        tensor::backend_free(backend);
    }
};

// One graph over the fixture's inputs; all of its tensors get memory, so every output can be read.
struct Graph {
    const Fixture& f;
    tensor::Context* ctx = tensor::init({0, nullptr, true});
    Tensor* noise;
    Tensor* cond;
    Tensor* mu;

    explicit Graph(const Fixture& fixture, const std::vector<float>& noise_values = {}) : f(fixture) {
        // An empty list selects the fixture's own noise; any other list must hold kPatch values,
        // since the tensor below reads that many.
        const std::vector<float>& n = noise_values.empty() ? f.noise : noise_values;
        noise = tensor::new_constant_2d(ctx, tensor::Type::F32, kFeat, kFrames, n.data());
        cond = tensor::new_constant_2d(ctx, tensor::Type::F32, kFeat, kFrames, f.cond.data());
        Tensor* lm = tensor::new_constant_1d(ctx, tensor::Type::F32, kHidden, f.lm_hidden.data());
        Tensor* res = tensor::new_constant_1d(ctx, tensor::Type::F32, kHidden, f.residual_hidden.data());
        // The condition is built once here, so every solve added to this graph uses the same mu.
        mu = f.projections.build_dit_condition(ctx, lm, res);
    }
    ~Graph() { tensor::free(ctx); }

    std::vector<std::vector<float>> run(const std::vector<Tensor*>& outputs) {
        std::vector<std::vector<float>> values = harness::compute(ctx, f.backend, outputs);
        // A failed compute gives an empty list, and this check does not stop the caller, so
        // callers test the size before they index.
        EXPECT_EQ(values.size(), outputs.size()) << "an output is missing or the compute failed";
        return values;
    }
};

// The guided Euler step by hand: conditioned and unconditioned velocities at t from the model, the
// optimised scale and guidance on the host, then x - dt * v.
std::vector<float> euler_step_by_hand(const Fixture& f, const std::vector<float>& x, float t, float dt, float cfg,
                                      bool zero_star) {
    Graph g(f, x);
    Tensor* c = nullptr;
    Tensor* u = nullptr;
    f.dit.forward_cfg_pair(g.ctx, g.noise, g.mu, tensor::new_constant_f32(g.ctx, t), g.cond,
                           tensor::new_constant_f32(g.ctx, 0.0f), c, u);
    const auto cu = g.run({c, u});
    // The empty result makes the caller's comparison fail on its size instead of indexing missing
    // outputs here.
    if (cu.size() != 2) return {};
    double dot = 0, norm = 0;
    for (size_t i = 0; i < cu[0].size(); ++i) {
        dot += double(cu[0][i]) * cu[1][i];
        norm += double(cu[1][i]) * cu[1][i];
    }
    // The scale projects the conditioned velocity onto the unconditioned one: for c = {2, 0} and u
    // = {1, 1}, dot is 2, norm is 2 and s is about 1. The small term keeps the division defined
    // when u is all zeros.
    const double s = zero_star ? dot / (norm + 1e-8) : 1.0;
    std::vector<float> next(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        // With c = 3, u = 1, s = 2 and cfg = 2, scaled is 2 and the velocity is 2 + 2 * (3 - 2) =
        // 4.
        const double scaled = cu[1][i] * s;
        next[i] = float(x[i] - dt * (scaled + cfg * (cu[0][i] - scaled)));
    }
    return next;
}

TEST(CFMSolver, TimeGridAndZeroVelocitySteps) {
    // Ten steps need eleven points. The values fit t + (cos(pi * t / 2) - 1 + t) on an even grid:
    // t = 0.5 gives 0.5 + 0.707107 - 0.5 = 0.707107.
    const std::vector<float> want = {1.000000f, 0.956434f, 0.909017f, 0.853990f, 0.787785f, 0.707107f,
                                     0.609017f, 0.491007f, 0.351057f, 0.187688f, 0.000000f};
    UnifiedCFMSolver solver;
    expect_near(solver.build_timesteps(10), want, 1e-6f, "n=10");
    EXPECT_EQ(UnifiedCFMSolver::build_timesteps(1, 1.0f), (std::vector<float>{1.0f, 0.0f}));
    EXPECT_TRUE(UnifiedCFMSolver::build_timesteps(0, 1.0f).empty());
    // A bend of zero leaves even spacing, and quarters are exact in binary, so the tolerance can
    // be zero.
    const std::vector<float> straight = UnifiedCFMSolver::build_timesteps(4, 0.0f);
    expect_near(straight, {1.0f, 0.75f, 0.5f, 0.25f, 0.0f}, 0.0f, "no bend");

    // The pairs fit (n + 1) / 25 rounded down and raised to at least 1, except that a single step
    // has none. For n = 48 that is 49 / 25 = 1 and for n = 49 it is 50 / 25 = 2, so both sides of
    // each jump are listed.
    const std::pair<int, int> zero_steps[] = {{1, 0}, {2, 1}, {6, 1}, {10, 1}, {15, 1}, {48, 1},
                                              {49, 2}, {73, 2}, {74, 3}, {98, 3}, {99, 4}};
    for (const auto& [n, z] : zero_steps) EXPECT_EQ(UnifiedCFMSolver::zero_velocity_steps(n), z) << n;
}

TEST(CFMSolver, OneEulerStepByHand) {
    Fixture f;
    UnifiedCFMSolver solver;
    struct Case {
        float cfg;
        bool zero_star;
    };
    // At guidance 1 the scaled term cancels and the conditioned velocity remains; at 0 only the
    // scaled unconditioned one does. Guidance 2 weighs both, so there the flag changes the result.
    for (const Case& c : {Case{2.0f, true}, Case{2.0f, false}, Case{1.0f, true}, Case{0.0f, true}}) {
        // One step: no zero-velocity step even with the flag, dt = 1 at t = 1.
        Graph g(f);
        const auto got = g.run({solver.solve(g.ctx, g.noise, g.mu, g.cond, f.dit, 1, c.cfg, 1.0f, 1.0f, c.zero_star,
                                             nullptr)});
        ASSERT_EQ(got.size(), 1u);
        const std::string what = "cfg " + std::to_string(c.cfg) + (c.zero_star ? " zero-star" : " plain");
        expect_near(got[0], euler_step_by_hand(f, f.noise, 1.0f, 1.0f, c.cfg, c.zero_star), 1e-4f, what);
    }
}

TEST(CFMSolver, ZeroVelocityStepMovesOnlyTheTime) {
    Fixture f;
    UnifiedCFMSolver solver;
    const std::vector<float> grid = UnifiedCFMSolver::build_timesteps(2, 1.0f);
    Graph g(f);
    const auto got = g.run({solver.solve(g.ctx, g.noise, g.mu, g.cond, f.dit, 2, 2.0f, 1.0f, 1.0f, true, nullptr)});
    ASSERT_EQ(got.size(), 1u);
    // The grid is 1, 0.707107, 0 and the first of the two steps is a zero-velocity one, so the
    // second starts from the untouched noise. The time is reached by subtraction, as a running
    // time would be, rather than read from grid[1].
    const float t = grid[0] - (grid[0] - grid[1]);
    expect_near(got[0], euler_step_by_hand(f, f.noise, t, t - grid[2], 2.0f, true), 1e-4f, "second step");
}

// Counts model passes from the graph's nodes without computing anything; -1 means that the solve
// gave no output.
int model_passes(const Fixture& f, int n, bool zero_star, float temperature, int* nodes = nullptr) {
    UnifiedCFMSolver solver;
    Graph g(f);
    tensor::Graph* graph = harness::output_graph(
        g.ctx, {solver.solve(g.ctx, g.noise, g.mu, g.cond, f.dit, n, 2.0f, temperature, 1.0f, zero_star, nullptr)});
    if (!graph) return -1;
    int attentions = 0;
    for (int i = 0; i < tensor::graph_n_nodes(graph); ++i) {
        const tensor::Op op = tensor::graph_node(graph, i)->op;
        // Attention may appear as a softmax or as a single fused node, so either counts as one.
        attentions += op == tensor::Op::SOFT_MAX || op == tensor::Op::ATTENTION;
    }
    if (nodes) *nodes = tensor::graph_n_nodes(graph);
    // With 2 layers, 18 attention nodes would mean 9 passes. Both velocities of a step share one
    // batched pass, so they do not double the count.
    return attentions / f.dit.config.transformer.n_layer;
}

TEST(CFMSolver, GraphHoldsOneBatchedPassPerModelStep) {
    Fixture f;
    // With the flag set, the count is n less its zero-velocity steps: 10 - 1 = 9, 48 - 1 = 47 and
    // 49 - 2 = 47.
    EXPECT_EQ(model_passes(f, 1, true, 1.0f), 1);
    EXPECT_EQ(model_passes(f, 10, true, 1.0f), 9);
    EXPECT_EQ(model_passes(f, 10, false, 1.0f), 10);
    EXPECT_EQ(model_passes(f, 48, true, 1.0f), 47);
    EXPECT_EQ(model_passes(f, 49, true, 1.0f), 47);
    int plain = 0, cooled = 0;
    model_passes(f, 3, true, 1.0f, &plain);
    model_passes(f, 3, true, 0.5f, &cooled);
    // A temperature other than 1 costs exactly one extra node, and a temperature of 1 adds none.
    EXPECT_EQ(cooled, plain + 1);
}

TEST(CFMSolver, TemperatureTableAndSettingsForms) {
    Fixture f;
    UnifiedCFMSolver solver;
    solver.n_steps = 4;
    std::vector<float> half_noise = f.noise;
    for (float& v : half_noise) v *= 0.5f;

    // The running flow times of the four steps, as the solve computes them.
    const std::vector<float> grid = solver.build_timesteps(4);
    std::vector<float> times;
    float t = grid[0], dt = grid[0] - grid[1];
    for (int k = 1; k <= 4; ++k) {
        times.push_back(t);
        t -= dt;
        // The next dt is measured from the running time, not between grid points, so the table
        // gets the same rounded floats as the solve. The grid has five entries, so k = 3 reads the
        // last one and k = 4 must not read further.
        if (k < 4) dt = t - grid[size_t(k) + 1];
    }
    const std::vector<float> table = f.dit.precompute_cfg_time_table(times, nullptr);
    ASSERT_EQ(table.size(), size_t(4 * kHidden));

    Graph g(f);
    Tensor* table_in = tensor::new_constant_1d(g.ctx, tensor::Type::F32, int64_t(table.size()), table.data());
    Graph cooled_graph(f, half_noise);
    // The first solve takes its settings from the solver object. Its match with the third, which
    // spells them out, therefore checks the stored settings as well as the table.
    const auto got = g.run({solver.solve(g.ctx, g.noise, g.mu, g.cond, f.dit),
                            solver.solve(g.ctx, g.noise, g.mu, g.cond, f.dit, 4, 2.0f, 0.5f, 1.0f, true, nullptr),
                            solver.solve(g.ctx, g.noise, g.mu, g.cond, f.dit, 4, 2.0f, 1.0f, 1.0f, true, table_in)});
    const auto cooled = cooled_graph.run(
        {solver.solve(cooled_graph.ctx, cooled_graph.noise, cooled_graph.mu, cooled_graph.cond, f.dit)});
    ASSERT_EQ(got.size(), 3u);
    ASSERT_EQ(cooled.size(), 1u);
    expect_near(got[1], cooled[0], 1e-5f, "temperature 0.5");
    expect_near(got[2], got[0], 1e-4f, "time table");

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(solver.solve(g.ctx, g.noise, g.mu, g.cond, f.dit, 0, 2.0f, 1.0f, 1.0f, true, nullptr), nullptr);
    // The table has rows for four steps, so a five-step solve must refuse it.
    EXPECT_EQ(solver.solve(g.ctx, g.noise, g.mu, g.cond, f.dit, 5, 2.0f, 1.0f, 1.0f, true, table_in), nullptr);
    EXPECT_EQ(harness::captured_stderr().find("UnifiedCFMSolver: "), 0u);
}

TEST(CFMSolver, PerStepFormMatchesTheGraphForm) {
    Fixture f;
    UnifiedCFMSolver solver;
    Graph g(f);
    const auto graph_form =
        g.run({solver.solve(g.ctx, g.noise, g.mu, g.cond, f.dit, 3, 2.0f, 0.5f, 1.0f, true, nullptr)});
    ASSERT_EQ(graph_form.size(), 1u);
    // This form takes the raw hidden vectors and the projections instead of a ready mu.
    const auto per_step = solver.solve_per_step(f.backend, f.noise, f.lm_hidden, f.residual_hidden, f.cond, f.dit,
                                                f.projections, 3, 2.0f, 0.5f, 1.0f, true);
    expect_near(per_step, graph_form[0], 1e-4f, "per step");

    const auto solve = [&](tensor::Backend* backend, const std::vector<float>& noise, const std::vector<float>& cond,
                           int n) {
        return solver.solve_per_step(backend, noise, f.lm_hidden, f.residual_hidden, cond, f.dit, f.projections, n,
                                     2.0f, 1.0f, 1.0f, true);
    };
    // Zero steps return the noise unchanged here, whereas the graph form refuses them with null.
    EXPECT_EQ(solve(f.backend, f.noise, f.cond, 0), f.noise);
    EXPECT_TRUE(solve(nullptr, f.noise, f.cond, 3).empty());
    EXPECT_TRUE(solve(f.backend, std::vector<float>(kPatch - 1), f.cond, 3).empty());
    EXPECT_TRUE(solve(f.backend, f.noise, std::vector<float>(kPatch + 1), 3).empty());
    // An empty cond is accepted, unlike one of the wrong length.
    EXPECT_EQ(solve(f.backend, f.noise, {}, 3).size(), size_t(kPatch));
    std::vector<float> poisoned = f.noise;
    // One NaN in the input must give an empty result rather than a patch containing NaN.
    poisoned[5] = std::nanf("");
    EXPECT_TRUE(solve(f.backend, poisoned, f.cond, 3).empty());
}

}  // namespace
