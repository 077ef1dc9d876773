/*
 * Tests the local encoder model: loading from generated GGUF fixtures, refusing broken ones with
 * exact stderr text, and the numbers its graphs produce. Reference recomputes the encoder in
 * double precision from the weights of an already loaded model, so a wrong graph shows up as a
 * numeric difference. LocEncTest holds the CPU backend and builds every graph it computes in a
 * fresh context, returning plain host vectors. A model has to be loaded on that backend before a
 * Reference is made from it or a patch is encoded.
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
#include "voxcpm2_graph_utils.h"
#include "voxcpm2_localenc.h"

namespace {

using harness::host_values;
using harness::random_values;
using tensor::Tensor;
using test_models::AcousticModelOptions;

// GoogleTest takes ownership of the registered environment, so nothing here deletes it. The
// namespace-scope initializer registers it before RUN_ALL_TESTS starts.
const ::testing::Environment* const cleanup = ::testing::AddGlobalTestEnvironment(new test_models::FixtureCleanup);

// These have to agree with the fixture's tensors. The head dimension works out as 64 / 16 = 4, and
// 16 query heads over 2 key/value heads means 8 query heads share one key/value head.
constexpr int kFeat = 8, kHidden = 64, kFrames = 4, kHeads = 16, kKvHeads = 2, kHeadDim = kHidden / kHeads;

// The prefix keeps these fixture names apart from those of other suites, which also ask for a
// fixture called "valid".
std::string acoustic_path(const std::string& name, const AcousticModelOptions& options = {}) {
    return test_models::acoustic_model_path("locenc-" + name, options);
}

using Column = std::vector<double>;

// A plain double-precision local encoder over the loaded model's weights: bidirectional attention,
// NEOX rotary embedding with the model's frequency factors.
class Reference {
public:
    // Keeps a reference to the model, which must stay loaded for as long as this object is used.
    // The rotary factors are copied to the host once because rope() reads them for every rotated
    // pair.
    explicit Reference(const LocEncModel& model) : model_(model) {
        factors_ = host_values(model.weights.transformer.rope_freq_factors);
    }

    // Expects kFeat readable floats at frame and widens them to double before the product, so the
    // reference does not pick up float rounding on the way.
    Column project(const float* frame) const {
        Column r = matvec("locenc.in_proj.weight", kFeat, kHidden, Column(frame, frame + kFeat));
        const Column b = w("locenc.in_proj.bias");
        for (int i = 0; i < kHidden; ++i) r[size_t(i)] += b[size_t(i)];
        return r;
    }

    // The class token's output over [class token, columns].
    Column encode(const std::vector<Column>& columns) const {
        // The class token takes position 0, so the given columns get rotary positions 1, 2 and so
        // on. Four frames make a sequence of five columns.
        std::vector<Column> x = {w("locenc.cls_token.weight")};
        x.insert(x.end(), columns.begin(), columns.end());
        for (int il = 0; il < model_.config.transformer.n_layer; ++il)
            layer("locenc.blk." + std::to_string(il) + ".", x);
        // Layers rewrite x in place, so x[0] now holds the class token after it has attended to
        // the frames. The final norm is applied to that column alone because the others are
        // discarded.
        return rms(x[0], w("locenc.norm.weight"));
    }

private:
    // Downloads the tensor again on every call. That is affordable at the fixture's size and saves
    // keeping a second copy of the weights in step with the model.
    Column w(const std::string& name) const { return host_values(model_.store->get(name)); }

    // The input dimension varies fastest in the stored weight, so the coefficients of output o
    // start at o * in. For the 8 to 64 projection, output 2 reads elements 16 to 23.
    Column matvec(const std::string& name, int in, int out, const Column& v) const {
        const Column m = w(name);
        Column r(size_t(out), 0.0);
        for (int o = 0; o < out; ++o)
            for (int i = 0; i < in; ++i) r[size_t(o)] += m[size_t(o * in + i)] * v[size_t(i)];
        return r;
    }

    // Root-mean-square norm followed by a per-element gain. The epsilon sits inside the square
    // root, so an all-zero column gives zeros instead of a division by zero. A column of all 2s
    // has mean square 4, so f is about 0.5 and the result is about g.
    static Column rms(const Column& v, const Column& g) {
        double ss = 0;
        for (double a : v) ss += a * a;
        const double f = 1.0 / std::sqrt(ss / double(v.size()) + 1e-5);
        Column r(v.size());
        for (size_t i = 0; i < v.size(); ++i) r[i] = v[i] * f * g[i];
        return r;
    }

    // Rotates in place, head by head. Element i is paired with i + kHeadDim / 2, so with a head
    // dimension of 4 the pairs are (0, 2) and (1, 3). Position 0 gives theta 0 and leaves the
    // column unchanged.
    void rope(Column& v, int heads, int pos) const {
        for (int h = 0; h < heads; ++h)
            for (int i = 0; i < kHeadDim / 2; ++i) {
                // The factor divides the frequency. For pair 1 the base frequency is 10000^(-0.5)
                // = 0.01, and the fixture's factor of 1.5 lowers it to about 0.0067 per position.
                const double theta = pos * std::pow(10000.0, -2.0 * i / kHeadDim) / factors_[size_t(i)];
                double& a = v[size_t(h * kHeadDim + i)];
                double& b = v[size_t(h * kHeadDim + i + kHeadDim / 2)];
                // Both old values are saved first because a and b are references into v. Without
                // the copies, b would be computed from the already rotated a.
                const double a0 = a, b0 = b;
                a = a0 * std::cos(theta) - b0 * std::sin(theta);
                b = a0 * std::sin(theta) + b0 * std::cos(theta);
            }
    }

    // Output for query column j, with the heads laid end to end. The scores run over every key
    // column without a mask, so a column also attends to those after it.
    Column attend(const std::vector<Column>& q, const std::vector<Column>& k, const std::vector<Column>& v,
                  size_t j) const {
        Column merged(size_t(kHeads * kHeadDim), 0.0);
        for (int hh = 0; hh < kHeads; ++hh) {
            // Maps query heads to shared key/value heads: 16 / 2 = 8, so heads 0 to 7 read
            // key/value head 0 and heads 8 to 15 read head 1.
            const int kv = hh / (kHeads / kKvHeads);
            Column s(k.size());
            double mx = -1e300, sum = 0;
            for (size_t t = 0; t < k.size(); ++t) {
                double d = 0;
                for (int e = 0; e < kHeadDim; ++e)
                    d += q[j][size_t(hh * kHeadDim + e)] * k[t][size_t(kv * kHeadDim + e)];
                s[t] = d / std::sqrt(double(kHeadDim));
                mx = std::max(mx, s[t]);
            }
            // Softmax with the largest score subtracted first. The top term becomes exp(0) = 1, so
            // large scores cannot overflow and the sum is at least 1, while the ratios between
            // terms stay the same.
            for (double& a : s) sum += (a = std::exp(a - mx));
            for (size_t t = 0; t < k.size(); ++t)
                for (int e = 0; e < kHeadDim; ++e)
                    merged[size_t(hh * kHeadDim + e)] += s[t] / sum * v[t][size_t(kv * kHeadDim + e)];
        }
        return merged;
    }

    // One pre-norm transformer block applied to x in place, with p as the tensor name prefix of
    // that block. The sizes passed to matvec have to match the stored weights, since elements are
    // addressed by them without a check.
    void layer(const std::string& p, std::vector<Column>& x) const {
        const int kv_width = kKvHeads * kHeadDim;
        const int ff = int(model_.config.transformer.intermediate_size);
        std::vector<Column> q, k, v;
        // Queries, keys and values of the whole sequence are taken before the second loop changes
        // x. Merging the loops would leave early columns without the later keys and let later
        // columns see updated inputs.
        for (size_t j = 0; j < x.size(); ++j) {
            const Column h = rms(x[j], w(p + "attn_norm.weight"));
            q.push_back(matvec(p + "attn_q.weight", kHidden, kHeads * kHeadDim, h));
            k.push_back(matvec(p + "attn_k.weight", kHidden, kv_width, h));
            v.push_back(matvec(p + "attn_v.weight", kHidden, kv_width, h));
            // Only queries and keys are rotated, using the column index as position. The values
            // stay unrotated, so position affects the attention weights but not the content being
            // mixed.
            rope(q.back(), kHeads, int(j));
            rope(k.back(), kKvHeads, int(j));
        }
        for (size_t j = 0; j < x.size(); ++j) {
            const Column o = matvec(p + "attn_output.weight", kHeads * kHeadDim, kHidden, attend(q, k, v, j));
            for (int e = 0; e < kHidden; ++e) x[j][size_t(e)] += o[size_t(e)];
            // Reads x after the attention residual was added, so the feed-forward half works on
            // the updated column rather than on the block's input.
            const Column h = rms(x[j], w(p + "ffn_norm.weight"));
            Column g = matvec(p + "ffn_gate.weight", kHidden, ff, h);
            const Column u = matvec(p + "ffn_up.weight", kHidden, ff, h);
            // Gated SiLU: the gate becomes g * sigmoid(g) and then scales the matching element of
            // u. A gate value of 0 therefore blocks its element completely.
            for (int e = 0; e < ff; ++e) g[size_t(e)] = g[size_t(e)] / (1 + std::exp(-g[size_t(e)])) * u[size_t(e)];
            const Column d = matvec(p + "ffn_down.weight", ff, kHidden, g);
            for (int e = 0; e < kHidden; ++e) x[j][size_t(e)] += d[size_t(e)];
        }
    }

    const LocEncModel& model_;
    Column factors_;
};

class LocEncTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a null
    // backend.
    void SetUp() override { ASSERT_NE(backend, nullptr); }
    // Called after the test body has returned, so models local to the body are destroyed before
    // the backend they were loaded on is freed.
    void TearDown() override { tensor::backend_free(backend); }

    // Builds out's graph with `build` in a fresh context, computes it and downloads the result;
    // empty when building or computing fails.
    std::vector<float> run(const std::function<Tensor*(tensor::Context*)>& build, size_t budget = 16384,
                           std::vector<int64_t>* shape = nullptr) {
        // The guard holds the context until the result has been computed. The caller gets a host
        // vector, which stays valid after the graph and its context are gone.
        TensorContextGuard ctx(tensor::init({0, nullptr, true}));
        return harness::compute_one(ctx.get(), backend, build(ctx.get()), budget, shape);
    }

    // The frame count follows from the data: 32 values at width 8, or 256 values at width 64, both
    // describe 4 frames. The width is what tells the model whether the frames still need
    // projecting.
    std::vector<float> encode_patch(const LocEncModel& model, const std::vector<float>& patch, int64_t width) {
        return run([&](tensor::Context* ctx) {
            return model.forward_patch(ctx, tensor::new_constant_2d(ctx, tensor::Type::F32, width,
                                                                    int64_t(patch.size()) / width, patch.data()));
        });
    }

    std::vector<float> encode_sequence(const LocEncModel& model, const std::vector<float>& patches, int64_t n_patches,
                                       std::vector<int64_t>* shape = nullptr, size_t budget = 16384) {
        // The first dimension varies fastest, so the flat input is one patch after another, each
        // taking 8 * 4 = 32 floats.
        const int64_t ne[3] = {kFeat, kFrames, n_patches};
        return run(
            [&](tensor::Context* ctx) {
                return model.forward_sequence(ctx, tensor::new_constant(ctx, tensor::Type::F32, 3, ne, patches.data()));
            },
            budget, shape);
    }

    tensor::Backend* backend = tensor::backend_cpu_init();
};

// Shared check for the state after free() or a refused load. The defaults 64, 12 and 1024 differ
// from the fixture's 8, 2 and 64, so configuration left over from a partial load is caught. The
// patch size is 4 in both cases and cannot show that by itself.
void expect_not_loaded(const LocEncModel& model) {
    EXPECT_EQ(model.store, nullptr);
    EXPECT_EQ(model.backend, nullptr);
    EXPECT_EQ(model.weights.in_proj_weight, nullptr);
    EXPECT_EQ(model.weights.cls_token, nullptr);
    EXPECT_EQ(model.weights.transformer.rope_ctx, nullptr);
    EXPECT_TRUE(model.weights.transformer.layers.empty());
    EXPECT_EQ(model.config.feat_dim, 64);
    EXPECT_EQ(model.config.patch_size, 4);
    EXPECT_EQ(model.config.transformer.n_layer, 12);
    EXPECT_EQ(model.config.transformer.hidden_size, 1024);
}

// The whole of stderr is compared, so an extra warning during a normal load fails the test just as
// a changed message does.
TEST_F(LocEncTest, LoadsTheTinyModelWithOneLine) {
    LocEncModel model;
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(model.init_from_gguf(acoustic_path("valid"), backend));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "LocEncModel: loaded layers=2 hidden=64 feat_dim=8 patch_size=4\n");
    const VoxCPM2TransformerConfig& t = model.config.transformer;
    EXPECT_EQ(t.head_dim, kHeadDim);
    EXPECT_EQ(t.n_heads, kHeads);
    EXPECT_EQ(t.n_kv_heads, kKvHeads);
    EXPECT_EQ(t.max_seq_len, 4096);
    EXPECT_FALSE(t.no_rope);
    // One factor per rotated pair, hence two for a head dimension of 4. Both values are exact in
    // float, so comparing them as doubles needs no tolerance.
    EXPECT_EQ(host_values(model.weights.transformer.rope_freq_factors), (std::vector<double>{1.0, 1.5}));

    model.free();
    expect_not_loaded(model);
}

// Settles which source wins when keys and tensors disagree or a key is absent. Every case changes
// one thing in the fixture and expects the load to succeed.
TEST_F(LocEncTest, TensorsAndKeysDecideTheConfiguration) {
    struct Case {
        const char* name;
        std::function<void(AcousticModelOptions&)> change;
        std::string log;
        int feat_dim, patch_size, n_layer;
        // Two when the factors come from the file. The built-in fallback table has 64 entries,
        // more than the two that this head dimension uses.
        size_t n_factors;
    };
    const std::string loaded_8_4 = "LocEncModel: loaded layers=2 hidden=64 feat_dim=8 patch_size=4\n";
    // The transformer reports the fallback before the encoder prints its summary, so this text
    // goes in front of the loaded line in the expected logs.
    const std::string hardcoded = "VoxCPM2Transformer: using hardcoded rope factors (not found in GGUF)\n";
    const Case cases[] = {
        {"feat_dim key loses to the tensor",
         [](AcousticModelOptions& o) {
             // The key claims 32 while the projection tensor is 8 wide. The expected log and
             // configuration both follow the tensor.
             o.replaced_keys = {{"voxcpm.feat_dim", uint32_t(32)}};
         },
         loaded_8_4, 8, 4, 2, 2},
        {"patch size key",
         [](AcousticModelOptions& o) {
             o.replaced_keys = {{"voxcpm.patch_size", uint32_t(5)}};
         },
         "LocEncModel: loaded layers=2 hidden=64 feat_dim=8 patch_size=5\n", 8, 5, 2, 2},
        {"layer count zero counts the file",
         [](AcousticModelOptions& o) {
             // A stored count of zero makes the loader count the layers present in the file, which
             // gives 2 here.
             o.replaced_keys = {{"voxcpm.locenc.n_layer", uint32_t(0)}};
         },
         loaded_8_4, 8, 4, 2, 2},
        {"no rope factors", [](AcousticModelOptions& o) { o.omitted_keys = {"voxcpm.rope.long_factor"}; },
         hardcoded + loaded_8_4, 8, 4, 2, 64},
        {"empty rope factors", [](AcousticModelOptions& o) { o.empty_rope_long_factor = true; }, hardcoded + loaded_8_4,
         8, 4, 2, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AcousticModelOptions options;
        c.change(options);
        const std::string path = acoustic_path(c.name, options);
        LocEncModel model;
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(model.init_from_gguf(path, backend));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.log);
        EXPECT_EQ(model.config.feat_dim, c.feat_dim);
        EXPECT_EQ(model.config.patch_size, c.patch_size);
        EXPECT_EQ(model.config.transformer.n_layer, c.n_layer);
        ASSERT_NE(model.weights.transformer.rope_freq_factors, nullptr);
        EXPECT_EQ(size_t(tensor::nelements(model.weights.transformer.rope_freq_factors)), c.n_factors);
    }
}

// Each refusal has to print exactly one line and leave the model as if nothing had been loaded,
// whichever stage of loading failed.
TEST_F(LocEncTest, MalformedFilesAreRefusedWithOneLine) {
    struct Case {
        const char* name;
        std::function<void(AcousticModelOptions&)> change;
        std::string log;  // "@" stands for the file's path
    };
    const std::string missing = "LocEncModel: missing in_proj or cls_token tensors\n";
    const Case cases[] = {
        {"no cls token", [](AcousticModelOptions& o) { o.missing_tensors = {"locenc.cls_token.weight"}; }, missing},
        {"no in_proj weight", [](AcousticModelOptions& o) { o.missing_tensors = {"locenc.in_proj.weight"}; }, missing},
        {"no in_proj bias", [](AcousticModelOptions& o) { o.missing_tensors = {"locenc.in_proj.bias"}; }, missing},
        {"wide in_proj", [](AcousticModelOptions& o) { o.wrong_shape_tensor = "locenc.in_proj.weight"; },
         "LocEncModel: in_proj.weight shape mismatch: got [8, 65], expected [8, 64]\n"},
        {"3-d in_proj",
         [](AcousticModelOptions& o) {
             // The first two dimensions are right and the extra third one causes the refusal. The
             // message prints just two dimensions, which is why got and expected read the same.
             o.reshaped_tensors = {{"locenc.in_proj.weight", {8, 64, 2}}};
         },
         "LocEncModel: in_proj.weight shape mismatch: got [8, 64], expected [8, 64]\n"},
        {"long in_proj bias", [](AcousticModelOptions& o) { o.wrong_shape_tensor = "locenc.in_proj.bias"; },
         "LocEncModel: in_proj.bias shape mismatch: got 65, expected 64\n"},
        {"long cls token", [](AcousticModelOptions& o) { o.wrong_shape_tensor = "locenc.cls_token.weight"; },
         "LocEncModel: cls_token shape mismatch: got 65, expected 64\n"},
        {"no final norm", [](AcousticModelOptions& o) { o.missing_tensors = {"locenc.norm.weight"}; },
         "VoxCPM2Transformer: missing tensor locenc.norm.weight or locenc.output_norm.weight\n"},
        {"short rope factors",
         [](AcousticModelOptions& o) {
             // A head dimension of 4 has 4 / 2 = 2 rotated pairs, so a single factor is one short.
             // Unlike a missing or empty list, this does not fall back to the built-in table.
             o.replaced_keys = {{"voxcpm.rope.long_factor", std::vector<float>{1.0f}}};
         },
         "LocEncModel: rope factors too short: got 1, expected at least 2\n"},
        {"no locenc tensors", [](AcousticModelOptions& o) { o.missing_tensors = {"locenc."}; },
         "VoxCPM2GGUFWeightStore: no tensors matched requested prefixes in GGUF: @\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AcousticModelOptions options;
        c.change(options);
        const std::string path = acoustic_path(c.name, options);
        std::string log = c.log;
        // The path is known only once the fixture has been made, so it is filled in here. Logs
        // without the placeholder are compared as written.
        if (const size_t at = log.find('@'); at != std::string::npos) log.replace(at, 1, path);
        LocEncModel model;
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(model.init_from_gguf(path, backend));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), log);
        expect_not_loaded(model);
    }

    LocEncModel model;
    // Loads successfully first, so that the refused second call also proves the earlier weights
    // and configuration are dropped.
    ASSERT_TRUE(model.init_from_gguf(acoustic_path("valid"), backend));
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(model.init_from_gguf(acoustic_path("valid"), nullptr));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "LocEncModel: backend is null\n");
    expect_not_loaded(model);
}

TEST_F(LocEncTest, PatchEncodingMatchesThePlainReference) {
    LocEncModel model;
    ASSERT_TRUE(model.init_from_gguf(acoustic_path("valid"), backend));
    const Reference ref(model);
    const std::vector<float> patch = random_values(kFeat * kFrames, 3);
    // The projected frames are kept twice: as double columns for the reference and flattened to
    // float as a second input for the model.
    std::vector<Column> projected;
    std::vector<float> projected_flat;
    for (int f = 0; f < kFrames; ++f) {
        projected.push_back(ref.project(patch.data() + f * kFeat));
        projected_flat.insert(projected_flat.end(), projected.back().begin(), projected.back().end());
    }
    const Column want = ref.encode(projected);

    const std::vector<float> got = encode_patch(model, patch, kFeat);
    ASSERT_EQ(got.size(), size_t(kHidden));
    // The model works in float and the reference in double, so the results agree to a tolerance
    // and not bit for bit.
    for (int i = 0; i < kHidden; ++i) EXPECT_NEAR(got[size_t(i)], want[size_t(i)], 2e-4) << i;

    // Frames that are already at the transformer width go in as they are.
    const std::vector<float> from_projected = encode_patch(model, projected_flat, kHidden);
    ASSERT_EQ(from_projected.size(), size_t(kHidden));
    for (int i = 0; i < kHidden; ++i) EXPECT_NEAR(from_projected[size_t(i)], want[size_t(i)], 2e-4) << i;
}

// Encoding several patches at once must give the same columns as encoding them one by one, which
// would fail if attention leaked from one patch into another.
TEST_F(LocEncTest, SequenceColumnsEqualPerPatchEncodings) {
    LocEncModel model;
    ASSERT_TRUE(model.init_from_gguf(acoustic_path("valid"), backend));
    // The single-patch run checks that the patch dimension is kept: the shape is still [64, 1, 1,
    // 1].
    for (int n_patches : {3, 1}) {
        SCOPED_TRACE(n_patches);
        const size_t patch_values = size_t(kFeat * kFrames);
        const std::vector<float> patches = random_values(patch_values * size_t(n_patches), 7);
        std::vector<int64_t> shape;
        const std::vector<float> sequence = encode_sequence(model, patches, n_patches, &shape);
        EXPECT_EQ(shape, (std::vector<int64_t>{kHidden, n_patches, 1, 1}));
        ASSERT_EQ(sequence.size(), size_t(kHidden * n_patches));
        for (int t = 0; t < n_patches; ++t) {
            const std::vector<float> single(patches.begin() + t * patch_values,
                                            patches.begin() + (t + 1) * patch_values);
            const std::vector<float> alone = encode_patch(model, single, kFeat);
            ASSERT_EQ(alone.size(), size_t(kHidden));
            for (int i = 0; i < kHidden; ++i)
                EXPECT_NEAR(sequence[size_t(t * kHidden + i)], alone[size_t(i)], 1e-6) << t << " " << i;
        }
    }
}

TEST_F(LocEncTest, BrokenGraphPreconditionsAreRefused) {
    LocEncModel model;
    TensorContextGuard ctx(tensor::init({0, nullptr, true}));
    // This tensor carries no data. That is enough here, because the call has to be refused before
    // anything is computed.
    Tensor* patch = tensor::new_tensor_2d(ctx.get(), tensor::Type::F32, kFeat, kFrames);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(model.forward_patch(ctx.get(), patch), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "LocEncModel::forward_patch: invalid input\n");

    ASSERT_TRUE(model.init_from_gguf(acoustic_path("valid"), backend));
    // Covers a null input, widths 9 and 65 that match neither the feature nor the hidden width,
    // too many dimensions for the chosen function, and empty frame or patch dimensions.
    const struct {
        Tensor* input;
        bool sequence;
    } cases[] = {
        {nullptr, false},
        {tensor::new_tensor_2d(ctx.get(), tensor::Type::F32, kFeat + 1, kFrames), false},
        {tensor::new_tensor_3d(ctx.get(), tensor::Type::F32, kFeat, kFrames, 2), false},
        {tensor::new_tensor_2d(ctx.get(), tensor::Type::F32, kFeat, 0), false},
        {tensor::new_tensor_4d(ctx.get(), tensor::Type::F32, kFeat, kFrames, 2, 2), true},
        {tensor::new_tensor_3d(ctx.get(), tensor::Type::F32, kFeat, kFrames, 0), true},
        {tensor::new_tensor_3d(ctx.get(), tensor::Type::F32, kHidden + 1, kFrames, 2), true},
    };
    for (const auto& c : cases) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(c.sequence ? model.forward_sequence(ctx.get(), c.input) : model.forward_patch(ctx.get(), c.input),
                  nullptr);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.sequence
                                                                ? "LocEncModel::forward_sequence: invalid input\n"
                                                                : "LocEncModel::forward_patch: invalid input\n");
    }

    // A sequence too long for the caller's node budget fails the computation instead of stopping.
    ::testing::internal::CaptureStderr();
    // Six patches need more than 200 graph nodes. The failure has to come back as an empty result,
    // so the caller can handle it and the process keeps running.
    EXPECT_TRUE(encode_sequence(model, random_values(kFeat * kFrames * 6, 1), 6, nullptr, 200).empty());
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("tensor: graph budget of 200 nodes exceeded"),
              std::string::npos);
}

TEST_F(LocEncTest, ManualWeightsStayTheCallers) {
    LocEncModel source;
    ASSERT_TRUE(source.init_from_gguf(acoustic_path("valid"), backend));
    // A reference into source, so the tensors given to init_manual below still belong to source.
    const VoxCPM2LocEncWeights& w = source.weights;
    const std::vector<float> patch = random_values(kFeat * kFrames, 5);
    {
        // Lives in its own block so that it is destroyed before the checks on source that follow.
        LocEncModel manual;
        ASSERT_TRUE(manual.init_manual(source.config, w.in_proj_weight, w.in_proj_bias, w.cls_token, w.transformer));
        // Exact equality is intended: the same tensors and the same input go through the same
        // graph on one backend.
        EXPECT_EQ(encode_patch(manual, patch, kFeat), encode_patch(source, patch, kFeat));

        ::testing::internal::CaptureStderr();
        // Passes the weight in place of the bias, giving 8 * 64 = 512 elements where 64 are
        // expected. The refusal must also clear what the earlier successful call had adopted.
        EXPECT_FALSE(manual.init_manual(source.config, w.in_proj_weight, w.in_proj_weight, w.cls_token, w.transformer));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "LocEncModel: in_proj.bias shape mismatch: got 512, expected 64\n");
        EXPECT_EQ(manual.weights.in_proj_weight, nullptr);
        EXPECT_TRUE(manual.weights.transformer.layers.empty());
    }
    // Freeing the adopting model left the source's rotary factors alone.
    ASSERT_NE(source.weights.transformer.rope_ctx, nullptr);
    // Encoding once more shows that the source's weights are still usable, beyond the pointer
    // check above.
    EXPECT_EQ(encode_patch(source, patch, kFeat).size(), size_t(kHidden));
}

}  // namespace
