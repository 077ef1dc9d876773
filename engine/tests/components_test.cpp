/*
 * Checks the projection layers and the stop predictor by running them on a CPU backend and
 * comparing them with double-precision results computed from the same loaded weights. Small
 * acoustic model files are generated from options, and a test changes one option to get a
 * defective file. The fixture owns the backend, and its run method builds, computes and downloads
 * one small graph per call. The remaining tests check that bad files, inputs and hand-supplied
 * weights are refused with an exact log line, and that a failed initialisation leaves no earlier
 * weights behind.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "component_harness.h"
#include "tensor/backend.h"
#include "tensor/tensor.h"
#include "test_models/acoustic_model.h"
#include "test_models/fixture_files.h"
#include "voxcpm2_components.h"
#include "voxcpm2_graph_utils.h"

namespace {

using harness::host_linear;
using harness::random_values;
using tensor::Context;
using tensor::Tensor;
using test_models::AcousticModelOptions;

// The initialiser registers the environment before main starts the tests. GoogleTest takes
// ownership of the object, so nothing here deletes it.
const ::testing::Environment* const cleanup = ::testing::AddGlobalTestEnvironment(new test_models::FixtureCleanup);

// Distinct widths, so that a swapped dimension cannot pass unnoticed.
constexpr int kLm = 32, kDit = 64;

AcousticModelOptions tiny_options(bool res_fusion = true) {
    AcousticModelOptions o;
    o.lm_hidden = kLm;
    // The residual model has the same width as the language model, because without a fusion layer
    // the two hidden vectors are added element by element.
    o.residual_lm.hidden = kLm;
    o.res_fusion = res_fusion;
    return o;
}

std::string acoustic_path(const std::string& name, const AcousticModelOptions& options) {
    // The prefix keeps these fixtures apart from names used by other tests, such as cfm_valid.
    return test_models::acoustic_model_path("components-" + name, options);
}

// Stacks two column-major [width, n] lists along the width, a first.
std::vector<double> stack(const std::vector<double>& a, const std::vector<double>& b, int n) {
    // The widths follow from the sizes, so n must not be zero and must divide both lists. For a =
    // {1, 2, 3, 4}, b = {5, 6} and n = 2 the widths are 2 and 1, and the result is 1, 2, 5, 3, 4,
    // 6.
    const size_t wa = a.size() / size_t(n), wb = b.size() / size_t(n);
    std::vector<double> r;
    for (size_t j = 0; j < size_t(n); ++j) {
        r.insert(r.end(), a.begin() + long(j * wa), a.begin() + long((j + 1) * wa));
        r.insert(r.end(), b.begin() + long(j * wb), b.begin() + long((j + 1) * wb));
    }
    return r;
}

std::vector<double> widen(const std::vector<float>& v) { return {v.begin(), v.end()}; }

void expect_near(const std::vector<float>& got, const std::vector<double>& want) {
    // On a size mismatch this leaves only the helper; the calling test is marked as failed but
    // goes on.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-4) << i;
}

class ComponentsTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests can use the backend
    // without checking it.
    void SetUp() override { ASSERT_NE(backend, nullptr); }
    // This runs after the test body has returned, so the test's local models and contexts are
    // destroyed before the backend they use.
    void TearDown() override { tensor::backend_free(backend); }

    // Computes the tensor that build makes from F32 inputs of the given shapes and values; empty when
    // building or computing fails. shape receives the result's extents.
    struct Input {
        // An ne1 of 0 asks for a one-dimensional tensor of ne0 values, which is different from a
        // matrix with one column.
        int64_t ne0, ne1;
        std::vector<float> values;
    };
    std::vector<float> run(const std::vector<Input>& inputs,
                           const std::function<Tensor*(Context*, const std::vector<Tensor*>&)>& build,
                           std::vector<int64_t>* shape = nullptr) {
        // Each call has its own context, which the guard frees on return, so no tensor made by
        // build may be kept afterwards.
        TensorContextGuard ctx(tensor::init({0, nullptr, true}));
        std::vector<Tensor*> tensors;
        for (const Input& in : inputs) {
            tensors.push_back(
                in.ne1 > 0 ? tensor::new_constant_2d(ctx.get(), tensor::Type::F32, in.ne0, in.ne1, in.values.data())
                           : tensor::new_constant_1d(ctx.get(), tensor::Type::F32, in.ne0, in.values.data()));
        }
        // If build returns null, shape keeps its old contents and the result is empty. The budget
        // of 1024 nodes is ample for these few layers.
        return harness::compute_one(ctx.get(), backend, build(ctx.get(), tensors), 1024, shape);
    }

    tensor::Backend* backend = tensor::backend_cpu_init();
};

std::string replace_path(std::string log, const std::string& path) {
    // The path is known only at run time, so an expected log marks its place with @. A log without
    // the mark is returned as it is.
    if (const size_t at = log.find('@'); at != std::string::npos) log.replace(at, 1, path);
    return log;
}

// A refused load must leave the object as if newly made: no store, no backend, no tensors, and the
// default widths 2048 and 1024 rather than the 32 and 64 of the fixture.
void expect_not_loaded(const VoxCPM2Projections& p) {
    EXPECT_EQ(p.store, nullptr);
    EXPECT_EQ(p.backend, nullptr);
    EXPECT_EQ(p.weights.enc_to_lm_proj.weight, nullptr);
    EXPECT_EQ(p.weights.res_fusion_proj.weight, nullptr);
    EXPECT_EQ(p.config.lm_hidden_size, 2048);
    EXPECT_EQ(p.config.dit_hidden_size, 1024);
}

void expect_not_loaded(const StopTokenPredictor& s) {
    EXPECT_EQ(s.store, nullptr);
    EXPECT_EQ(s.backend, nullptr);
    EXPECT_EQ(s.weights.linear1.weight, nullptr);
    EXPECT_EQ(s.weights.linear2_weight, nullptr);
    // These are the defaults; a hidden size of 32 here would mean that values from the refused
    // file had stayed.
    EXPECT_EQ(s.config.hidden_size, 2048);
    EXPECT_EQ(s.config.n_classes, 2);
}

TEST_F(ComponentsTest, ProjectionsMapBetweenTheWidths) {
    // The fusion layer is optional in a file, and its absence changes both the arithmetic and the
    // width of the condition, so everything is checked both ways.
    for (const bool fusion : {true, false}) {
        SCOPED_TRACE(fusion ? "with fusion layer" : "without fusion layer");
        VoxCPM2Projections p;
        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(p.init_from_gguf(acoustic_path(fusion ? "valid" : "no-fusion", tiny_options(fusion)), backend));
        // The whole capture is compared, so any extra warning during a good load fails the test
        // too.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "VoxCPM2Projections: loaded lm_hidden=32 dit_hidden=64\n");
        // A null fusion weight is how the loaded object shows that the file has no fusion layer.
        EXPECT_EQ(p.weights.res_fusion_proj.weight != nullptr, fusion);
        const VoxCPM2ProjectionsWeights& w = p.weights;
        const int n = 3;
        // Three positions with separate seeds reveal mixed-up columns or a swap of the two hidden
        // inputs.
        const std::vector<float> enc = random_values(kDit * n, 1), lm = random_values(kLm * n, 2),
                                 res = random_values(kLm * n, 3);

        expect_near(run({{kDit, n, enc}}, [&](Context* c, auto& in) { return p.enc_to_lm(c, in[0]); }),
                    host_linear(w.enc_to_lm_proj.weight, w.enc_to_lm_proj.bias, widen(enc), n));
        // These two projections are checked on their own and then reused as the parts of the
        // expected condition.
        const std::vector<double> a = host_linear(w.lm_to_dit_proj.weight, w.lm_to_dit_proj.bias, widen(lm), n);
        const std::vector<double> b = host_linear(w.res_to_dit_proj.weight, w.res_to_dit_proj.bias, widen(res), n);
        expect_near(run({{kLm, n, lm}}, [&](Context* c, auto& in) { return p.lm_to_dit(c, in[0]); }), a);
        expect_near(run({{kLm, n, res}}, [&](Context* c, auto& in) { return p.res_to_dit(c, in[0]); }), b);

        // Without a fusion layer the expected values are plain sums: the hidden vectors for the
        // fusion, and their projections for the condition.
        std::vector<double> fused(size_t(kLm * n)), condition(size_t(kDit * n));
        for (size_t i = 0; i < fused.size(); ++i) fused[i] = double(lm[i]) + double(res[i]);
        for (size_t i = 0; i < condition.size(); ++i) condition[i] = a[i] + b[i];
        if (fusion) {
            // Here the two 32-wide vectors are stacked to 64, the language model's first, and the
            // layer maps them back to 32.
            fused = host_linear(w.res_fusion_proj.weight, w.res_fusion_proj.bias, stack(widen(lm), widen(res), n), n);
            // The projected halves are stacked instead of added, so the condition is 64 + 64 = 128
            // wide. The order of the halves matters, since the transformer would otherwise read
            // them swapped.
            condition = stack(a, b, n);
        }
        expect_near(run({{kLm, n, lm}, {kLm, n, res}},
                        [&](Context* c, auto& in) { return p.build_residual_fusion(c, in[0], in[1]); }),
                    fused);
        // This second method must give the same values as build_residual_fusion, so it is held to
        // the same reference.
        expect_near(
            run({{kLm, n, lm}, {kLm, n, res}}, [&](Context* c, auto& in) { return p.res_fusion(c, in[0], in[1]); }),
            fused);
        std::vector<int64_t> shape;
        expect_near(run(
                        {{kLm, n, lm}, {kLm, n, res}},
                        [&](Context* c, auto& in) { return p.build_dit_condition(c, in[0], in[1]); }, &shape),
                    condition);
        EXPECT_EQ(shape, (std::vector<int64_t>{fusion ? 2 * kDit : kDit, n, 1, 1}));

        // One-dimensional hidden vectors, as the solver passes them.
        const std::vector<float> lm1(lm.begin(), lm.begin() + kLm), res1(res.begin(), res.begin() + kLm);
        // Only the extents matter, so the values are dropped. If building failed, shape would
        // still hold n = 3 from the run before and the check below would fail.
        run(
            {{kLm, 0, lm1}, {kLm, 0, res1}},
            [&](Context* c, auto& in) { return p.build_dit_condition(c, in[0], in[1]); }, &shape);
        EXPECT_EQ(shape, (std::vector<int64_t>{fusion ? 2 * kDit : kDit, 1, 1, 1}));
    }
}

TEST_F(ComponentsTest, MalformedProjectionsAreRefusedWithOneLine) {
    struct Case {
        const char* name;
        std::function<void(AcousticModelOptions&)> change;
        std::string log;
    };
    // Each entry spoils one thing in an otherwise valid model, so the expected line names exactly
    // that layer and defect.
    const Case cases[] = {
        {"no fusion bias", [](AcousticModelOptions& o) { o.missing_tensors = {"projections.res_fusion_proj.bias"}; },
         "VoxCPM2Projections.res_fusion_proj: missing weight or bias tensor\n"},
        {"no enc_to_lm weight",
         [](AcousticModelOptions& o) { o.missing_tensors = {"projections.enc_to_lm_proj.weight"}; },
         "VoxCPM2Projections.enc_to_lm_proj: missing weight or bias tensor\n"},
        {"narrow lm_to_dit",
         [](AcousticModelOptions& o) {
             // The input width of 32 is right and only the output width is wrong, which shows that
             // both extents are compared.
             o.reshaped_tensors = {{"projections.lm_to_dit_proj.weight", {kLm, 48}}};
         },
         "VoxCPM2Projections.lm_to_dit_proj: weight shape mismatch: got [32, 48], expected [32, 64]\n"},
        {"3-d res_to_dit",
         [](AcousticModelOptions& o) {
             // The message prints just the first two extents, so got and expected read the same
             // although the third extent of 2 is what causes the refusal.
             o.reshaped_tensors = {{"projections.res_to_dit_proj.weight", {kLm, kDit, 2}}};
         },
         "VoxCPM2Projections.res_to_dit_proj: weight shape mismatch: got [32, 64], expected [32, 64]\n"},
        {"long res_to_dit bias",
         [](AcousticModelOptions& o) { o.wrong_shape_tensor = "projections.res_to_dit_proj.bias"; },
         "VoxCPM2Projections.res_to_dit_proj: bias shape mismatch: got 65, expected 64\n"},
        {"wide fusion", [](AcousticModelOptions& o) { o.wrong_shape_tensor = "projections.res_fusion_proj.weight"; },
         "VoxCPM2Projections.res_fusion_proj: weight shape mismatch: got [64, 33], expected [64, 32]\n"},
        {"no projections", [](AcousticModelOptions& o) { o.missing_tensors = {"projections."}; },
         "VoxCPM2GGUFWeightStore: no tensors matched requested prefixes in GGUF: @\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AcousticModelOptions options = tiny_options();
        c.change(options);
        // The case name goes into the file name, so each defective model has its own file.
        const std::string path = acoustic_path(std::string("projections-") + c.name, options);
        VoxCPM2Projections p;
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(p.init_from_gguf(path, backend));
        // The exact comparison also proves that loading stops at the first defect instead of
        // logging several.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), replace_path(c.log, path));
        expect_not_loaded(p);
    }

    VoxCPM2Projections p;
    // The object is loaded successfully first, so that the failed call below has something to
    // clear.
    ASSERT_TRUE(p.init_from_gguf(acoustic_path("valid", tiny_options()), backend));
    ::testing::internal::CaptureStderr();
    // The path is valid and only the backend is missing, yet the weights from the earlier load
    // must go as well.
    EXPECT_FALSE(p.init_from_gguf(acoustic_path("valid", tiny_options()), nullptr));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "VoxCPM2Projections: backend is null\n");
    expect_not_loaded(p);
}

TEST_F(ComponentsTest, StopPredictorGivesTwoLogitsPerPosition) {
    StopTokenPredictor s;
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(s.init_from_gguf(acoustic_path("valid", tiny_options()), backend));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "StopTokenPredictor: loaded hidden=32 classes=2\n");
    // A single position is still a two-dimensional input here, [32, 1], and must give an output
    // with one column.
    for (const int n : {1, 5}) {
        SCOPED_TRACE(n);
        const std::vector<float> x = random_values(size_t(kLm * n), unsigned(n));
        std::vector<double> h = host_linear(s.weights.linear1.weight, s.weights.linear1.bias, widen(x), n);
        // The activation between the layers is v times its sigmoid: 0 stays 0, and 2 becomes 2 /
        // (1 + 0.1353), about 1.76.
        for (double& v : h) v = v / (1 + std::exp(-v));
        std::vector<int64_t> shape;
        // The second layer has no bias, so null is passed to the reference for it.
        expect_near(run(
                        {{kLm, n, x}}, [&](Context* c, auto& in) { return s.forward(c, in[0]); }, &shape),
                    host_linear(s.weights.linear2_weight, nullptr, h, n));
        EXPECT_EQ(shape, (std::vector<int64_t>{2, n, 1, 1}));
    }

    // The second layer's width decides the number of classes.
    AcousticModelOptions three = tiny_options();
    // Three differs from the default of 2, so the class count logged below can only come from the
    // file.
    three.reshaped_tensors = {{"stop_predictor.linear2.weight", {kLm, 3}}};
    ::testing::internal::CaptureStderr();
    // The same object is loaded again over its earlier weights, without being freed in between.
    ASSERT_TRUE(s.init_from_gguf(acoustic_path("stop-three-classes", three), backend));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "StopTokenPredictor: loaded hidden=32 classes=3\n");
}

TEST_F(ComponentsTest, MalformedStopPredictorsAreRefusedWithOneLine) {
    struct Case {
        const char* name;
        std::function<void(AcousticModelOptions&)> change;
        std::string log;
    };
    // A missing tensor gives one general message, while a wrong shape names the tensor and both
    // shapes.
    const Case cases[] = {
        {"no second layer", [](AcousticModelOptions& o) { o.missing_tensors = {"stop_predictor.linear2.weight"}; },
         "StopTokenPredictor: missing one or more tensors\n"},
        {"no first bias", [](AcousticModelOptions& o) { o.missing_tensors = {"stop_predictor.linear1.bias"}; },
         "StopTokenPredictor: missing one or more tensors\n"},
        {"narrow first layer",
         [](AcousticModelOptions& o) {
             // The first layer is square, 32 in and 32 out, so the output width of 16 is what
             // fails.
             o.reshaped_tensors = {{"stop_predictor.linear1.weight", {kLm, 16}}};
         },
         "StopTokenPredictor: linear1.weight shape mismatch: got [32, 16], expected [32, 32]\n"},
        {"long first bias", [](AcousticModelOptions& o) { o.wrong_shape_tensor = "stop_predictor.linear1.bias"; },
         "StopTokenPredictor: linear1.bias shape mismatch: got 33, expected 32\n"},
        {"short second layer",
         [](AcousticModelOptions& o) {
             // The expected shape repeats the file's 2, because any class count is taken from the
             // tensor; only its input width must match the hidden size.
             o.reshaped_tensors = {{"stop_predictor.linear2.weight", {16, 2}}};
         },
         "StopTokenPredictor: linear2.weight shape mismatch: got [16, 2], expected [32, 2]\n"},
        {"3-d second layer",
         [](AcousticModelOptions& o) {
             // As with the projections, the message leaves out the third extent that causes the
             // refusal.
             o.reshaped_tensors = {{"stop_predictor.linear2.weight", {kLm, 2, 2}}};
         },
         "StopTokenPredictor: linear2.weight shape mismatch: got [32, 2], expected [32, 2]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AcousticModelOptions options = tiny_options();
        c.change(options);
        const std::string path = acoustic_path(std::string("stop-") + c.name, options);
        StopTokenPredictor s;
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(s.init_from_gguf(path, backend));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.log);
        // The refusal may come after some tensors were already found, so the object is checked for
        // leftovers from the file.
        expect_not_loaded(s);
    }

    StopTokenPredictor s;
    // As above, a good load comes first, so the null backend has to clear a working predictor and
    // not an empty one.
    ASSERT_TRUE(s.init_from_gguf(acoustic_path("valid", tiny_options()), backend));
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(s.init_from_gguf(acoustic_path("valid", tiny_options()), nullptr));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "StopTokenPredictor: backend is null\n");
    expect_not_loaded(s);
}

TEST_F(ComponentsTest, BrokenGraphPreconditionsAreRefused) {
    VoxCPM2Projections p;
    StopTokenPredictor s;
    TensorContextGuard ctx(tensor::init({0, nullptr, true}));
    // These tensors get no memory, because each call below must be refused on shapes and pointers
    // alone, before anything is computed.
    Tensor* lm = tensor::new_tensor_2d(ctx.get(), tensor::Type::F32, kLm, 3);
    Tensor* lm_other_n = tensor::new_tensor_2d(ctx.get(), tensor::Type::F32, kLm, 2);
    Tensor* dit = tensor::new_tensor_2d(ctx.get(), tensor::Type::F32, kDit, 3);
    // The result argument is evaluated before the body runs, so its log line is already in the
    // capture. Reading the capture ends it, which is why a new one is started before each call.
    const auto refused = [](Tensor* result, const std::string& log) {
        EXPECT_EQ(result, nullptr);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), log);
    };
    ::testing::internal::CaptureStderr();
    // Nothing has been loaded yet, so an input of the right width must still be refused instead of
    // reaching null weights.
    refused(p.lm_to_dit(ctx.get(), lm), "VoxCPM2Projections::lm_to_dit: invalid input\n");
    ::testing::internal::CaptureStderr();
    refused(s.forward(ctx.get(), lm), "StopTokenPredictor::forward: invalid input\n");

    ASSERT_TRUE(p.init_from_gguf(acoustic_path("valid", tiny_options()), backend));
    ASSERT_TRUE(s.init_from_gguf(acoustic_path("valid", tiny_options()), backend));
    ::testing::internal::CaptureStderr();
    // This layer takes the 64-wide encoder features, so the 32-wide tensor does not fit.
    refused(p.enc_to_lm(ctx.get(), lm), "VoxCPM2Projections::enc_to_lm: invalid input\n");
    ::testing::internal::CaptureStderr();
    refused(p.res_to_dit(ctx.get(), nullptr), "VoxCPM2Projections::res_to_dit: invalid input\n");
    ::testing::internal::CaptureStderr();
    // Both inputs have 3 positions, but the second is 64 wide where the residual hidden width is
    // 32.
    refused(p.build_residual_fusion(ctx.get(), lm, dit), "VoxCPM2Projections::build_residual_fusion: invalid input\n");
    ::testing::internal::CaptureStderr();
    // Here the widths agree and the position counts, 3 and 2, do not; joining them would pair
    // hidden vectors of different positions.
    refused(p.build_residual_fusion(ctx.get(), lm, lm_other_n),
            "VoxCPM2Projections::build_residual_fusion: invalid input\n");
    ::testing::internal::CaptureStderr();
    refused(p.build_dit_condition(ctx.get(), lm, lm_other_n),
            "VoxCPM2Projections::build_dit_condition: invalid input\n");
    ::testing::internal::CaptureStderr();
    // The predictor is loaded and the input fits, so the null context alone is the reason for the
    // refusal.
    refused(s.forward(nullptr, lm), "StopTokenPredictor::forward: invalid input\n");
    ::testing::internal::CaptureStderr();
    refused(s.forward(ctx.get(), dit), "StopTokenPredictor::forward: invalid input\n");
}

TEST_F(ComponentsTest, ManualWeightsAreValidatedAndDroppedOnFailure) {
    VoxCPM2Projections source_p;
    StopTokenPredictor source_s;
    // The weight structs hold tensor pointers, so these two source objects keep the tensors alive
    // while p and s refer to them. They are declared first and therefore destroyed last.
    ASSERT_TRUE(source_p.init_from_gguf(acoustic_path("valid", tiny_options()), backend));
    ASSERT_TRUE(source_s.init_from_gguf(acoustic_path("valid", tiny_options()), backend));

    VoxCPM2Projections p;
    EXPECT_TRUE(p.init_manual(source_p.config, source_p.weights));
    VoxCPM2ProjectionsWeights swapped = source_p.weights;
    // Only the pointers change places. One layer maps 64 to 32 and the other 32 to 64, so the swap
    // shows up in the shapes, and the encoder layer is the one reported.
    std::swap(swapped.lm_to_dit_proj, swapped.enc_to_lm_proj);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(p.init_manual(source_p.config, swapped));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "VoxCPM2Projections.enc_to_lm_proj: weight shape mismatch: got [32, 64], expected [64, 32]\n");
    // The earlier call had given p valid weights, so null here shows that a refused call drops
    // those too and does not fall back on them.
    EXPECT_EQ(p.weights.lm_to_dit_proj.weight, nullptr);

    StopTokenPredictor s;
    EXPECT_TRUE(s.init_manual(source_s.config, source_s.weights));
    VoxCPM2StopTokenPredictorConfig wide = source_s.config;
    // The weights stay correct and the configuration is wrong this time: a hidden size of 64 calls
    // for a 64 by 64 first layer, but the tensor is 32 by 32.
    wide.hidden_size = kDit;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(s.init_manual(wide, source_s.weights));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "StopTokenPredictor: linear1.weight shape mismatch: got [32, 32], expected [64, 64]\n");
    EXPECT_EQ(s.weights.linear1.weight, nullptr);
}

}  // namespace
