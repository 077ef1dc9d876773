/*
 * Compares the residual transformer with a plain double-precision version of the same stack,
 * computed from the weights the model itself has loaded. The reference runs each layer over whole
 * token vectors without a cache, so it can judge the full pass directly and the cached prefill and
 * single steps by their last token. Further tests cover which file keys and tensors decide the
 * shape, the bounds of the key/value cache, and refused inputs. Fixtures are written once per name
 * into the fixture folder, and Model ties a loaded stack to the backend it needs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "test_models/acoustic_model.h"
#include "test_models/fixture_files.h"
#include "voxcpm2_graph_utils.h"
#include "voxcpm2_residual_lm.h"

namespace {

using Vec = std::vector<double>;

// Width and cache length of the fixture as the loading test confirms them; kHidden is also the
// stride for cutting single tokens out of flat vectors.
constexpr int kHidden = 64;
constexpr int kCache = 32768;

// Writes the file only if the name is not there yet, so options passed with a name already used
// have no effect: give each set of options its own name. A failed write is recorded as a test
// failure, but the path is still returned and the load after it fails too.
std::string acoustic_path(const std::string& name, const test_models::AcousticModelOptions& options = {}) {
    const std::filesystem::path path = test_models::fixture_dir() / ("rlm_" + name + ".gguf");
    if (!std::filesystem::exists(path)) {
        std::string error;
        EXPECT_TRUE(test_models::write_acoustic_model(options, path.string(), &error)) << error;
    }
    return path.string();
}

test_models::AcousticModelOptions no_rope_options() {
    test_models::AcousticModelOptions o;
    o.residual_no_rope = true;
    return o;
}

// The fixed default seed makes the inputs repeatable; tests pass another one to get different
// data.
std::vector<float> inputs(int n_tokens, unsigned seed = 3) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> x(size_t(n_tokens) * kHidden);
    for (float& v : x) v = dist(rng);
    return x;
}

std::vector<float> token(const std::vector<float>& all, int index) {
    std::vector<float> t;
    EXPECT_TRUE(copy_token(all, kHidden, index, t));
    return t;
}

// The size check comes first because the loop indexes both vectors. Its ASSERT leaves only this
// helper, so the calling test goes on after a mismatch.
void expect_near(const std::vector<float>& got, const std::vector<float>& want, float tol, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << what << " at " << i;
}

// Owns a backend and a model loaded on it. The backend is declared first so that it exists when
// the constructor body loads the model, and the destructor frees the model while its backend is
// still alive.
struct Model {
    tensor::Backend* backend = tensor::backend_cpu_init();
    VoxCPM2ResidualLM lm;

    // The capture swallows the load messages and ends before the constructor returns. GoogleTest
    // allows one stderr capture at a time, so tests can start their own afterwards.
    explicit Model(const std::string& path) {
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(lm.init_from_gguf(path, backend));
        ::testing::internal::GetCapturedStderr();
    }
    ~Model() {
        lm.free();
        tensor::backend_free(backend);
    }
};

// --- a plain double-precision reference of the stack, read from the loaded weights -------------

Vec values(const tensor::Tensor* t) {
    // Widens a weight of whatever stored type to double through the type's own conversion to
    // float. It reads t->data directly, which works because the models here live on the CPU
    // backend.
    std::vector<float> f(size_t(tensor::nelements(t)));
    tensor::get_type_traits(t->type)->to_float(t->data, f.data(), int64_t(f.size()));
    return {f.begin(), f.end()};
}

// m holds `out` rows of v.size() values.
Vec matvec(const Vec& m, const Vec& v) {
    // The row count follows from the sizes: a 64-to-128 matrix holds 8192 values, and 8192 / 64
    // gives 128 outputs.
    Vec r(m.size() / v.size(), 0.0);
    for (size_t o = 0; o < r.size(); ++o)
        for (size_t i = 0; i < v.size(); ++i) r[o] += m[o * v.size() + i] * v[i];
    return r;
}

// Divides v by its root mean square and applies the learned gain g per element. The 1e-5 under the
// root keeps an all-zero vector from dividing by zero.
Vec rms(const Vec& v, const Vec& g) {
    double ss = 0;
    for (double a : v) ss += a * a;
    const double f = 1.0 / std::sqrt(ss / double(v.size()) + 1e-5);
    Vec r(v.size());
    for (size_t i = 0; i < v.size(); ++i) r[i] = v[i] * f * g[i];
    return r;
}

// Rotates each head's values in pairs made of element i and element i + half. With a head width of
// 4 the pairs are (0, 2) and (1, 3), turned by pos and pos * 0.01 radians, as 10000^(-2/4) is
// 0.01. Position 0 gives angle 0 and changes nothing.
void rope(Vec& v, int head_dim, int pos) {
    const int half = head_dim / 2;
    for (size_t h = 0; h < v.size() / size_t(head_dim); ++h)
        for (int i = 0; i < half; ++i) {
            const double theta = pos * std::pow(10000.0, -2.0 * i / head_dim);
            double& a = v[h * size_t(head_dim) + size_t(i)];
            double& b = v[h * size_t(head_dim) + size_t(i + half)];
            // Both old values are needed for both results, and a and b refer into v, so they are
            // copied before the first write.
            const double a0 = a, b0 = b;
            a = a0 * std::cos(theta) - b0 * std::sin(theta);
            b = a0 * std::sin(theta) + b0 * std::cos(theta);
        }
}

// Causal attention of token j over tokens 0..j, heads merged.
Vec attention(const VoxCPM2TransformerConfig& c, const std::vector<Vec>& q, const std::vector<Vec>& k,
              const std::vector<Vec>& v, size_t j) {
    const size_t d = size_t(c.head_dim);
    // Several query heads share one key/value head. With 16 and 2 the group is 8, so heads 0 to 7
    // read key/value head 0 and heads 8 to 15 read head 1.
    const size_t group = size_t(c.n_heads / c.n_kv_heads);
    Vec merged(size_t(c.n_heads) * d, 0.0);
    for (size_t h = 0; h < size_t(c.n_heads); ++h) {
        const size_t kv = h / group;
        Vec s(j + 1);
        // Subtracting the largest score before exp makes the largest exponent 0, so the softmax
        // cannot overflow. The factor it takes out cancels in the division by sum.
        double mx = -1e300, sum = 0;
        for (size_t t = 0; t <= j; ++t) {
            double dot = 0;
            for (size_t e = 0; e < d; ++e) dot += q[j][h * d + e] * k[t][kv * d + e];
            s[t] = dot / std::sqrt(double(d));
            mx = std::max(mx, s[t]);
        }
        // Replaces each score by its exponential and adds it up in the same expression; the
        // division by the total follows below.
        for (double& a : s) sum += (a = std::exp(a - mx));
        for (size_t t = 0; t <= j; ++t)
            for (size_t e = 0; e < d; ++e) merged[h * d + e] += s[t] / sum * v[t][kv * d + e];
    }
    return merged;
}

// One pre-norm layer, updating x in place: attention output is added to the token, then the gated
// feed-forward output is added to that result.
void reference_layer(const VoxCPM2TransformerConfig& c, const VoxCPM2TransformerLayerWeights& l, std::vector<Vec>& x) {
    const Vec attn_norm = values(l.attn_norm), ffn_norm = values(l.ffn_norm);
    const Vec wq = values(l.attn_q), wk = values(l.attn_k), wv = values(l.attn_v), wo = values(l.attn_output);
    const Vec gate = values(l.ffn_gate), up = values(l.ffn_up), down = values(l.ffn_down);
    // Queries, keys and values are taken from the layer's input for all tokens before x changes.
    // The second loop attends over these stored vectors, so the updates of earlier tokens do not
    // reach later ones within the layer.
    std::vector<Vec> q(x.size()), k(x.size()), v(x.size());
    for (size_t j = 0; j < x.size(); ++j) {
        const Vec h = rms(x[j], attn_norm);
        q[j] = matvec(wq, h);
        k[j] = matvec(wk, h);
        v[j] = matvec(wv, h);
        // Only queries and keys are rotated; the values carry no position.
        if (!c.no_rope) {
            rope(q[j], c.head_dim, int(j));
            rope(k[j], c.head_dim, int(j));
        }
    }
    for (size_t j = 0; j < x.size(); ++j) {
        const Vec o = matvec(wo, attention(c, q, k, v, j));
        for (size_t e = 0; e < o.size(); ++e) x[j][e] += o[e];
        const Vec h = rms(x[j], ffn_norm);
        Vec g = matvec(gate, h);
        const Vec u = matvec(up, h);
        // The gate passes through SiLU, g / (1 + exp(-g)), and then scales the up projection
        // element by element.
        for (size_t e = 0; e < g.size(); ++e) g[e] = g[e] / (1 + std::exp(-g[e])) * u[e];
        const Vec dn = matvec(down, g);
        for (size_t e = 0; e < dn.size(); ++e) x[j][e] += dn[e];
    }
}

// Runs all layers in double precision and rounds to float only after the final norm, which keeps
// the reference's own error well below the tolerances used against it. The result holds the tokens
// one after another, in the layout forward returns.
std::vector<float> reference(const VoxCPM2ResidualLM& m, const std::vector<float>& input, int n_tokens) {
    std::vector<Vec> x;
    for (int j = 0; j < n_tokens; ++j) x.emplace_back(input.begin() + j * kHidden, input.begin() + (j + 1) * kHidden);
    for (const VoxCPM2TransformerLayerWeights& l : m.weights.layers) reference_layer(m.config, l, x);
    std::vector<float> out;
    const Vec norm = values(m.weights.output_norm);
    for (const Vec& col : x)
        for (double y : rms(col, norm)) out.push_back(float(y));
    return out;
}

// --- loading ------------------------------------------------------------------------------------

TEST(ResidualLM, LoadsTheTinyModelAndFreeRestoresDefaults) {
    tensor::Backend* backend = tensor::backend_cpu_init();
    VoxCPM2ResidualLM lm;
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(lm.init_from_gguf(acoustic_path("tiny"), backend));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "VoxCPM2ResidualLM: loaded layers=2 hidden=64 heads=16 kv_heads=2 kv_cache=32768\n");
    // Derived from the shape: 64 values over 16 heads.
    EXPECT_EQ(lm.config.head_dim, 4);
    EXPECT_EQ(lm.config.intermediate_size, 128);
    EXPECT_EQ(lm.config.rope_theta, 10000.0f);
    EXPECT_FALSE(lm.config.no_rope);
    EXPECT_EQ(lm.weights.rope_freq_factors, nullptr);
    EXPECT_EQ(lm.kv_cache.max_length, kCache);
    EXPECT_EQ(lm.kv_cache.n_layer, 2);

    // The expected values after free are the config's defaults, which differ from the fixture's 2
    // layers of 64. The backend pointer is only dropped, since the test still has to free the
    // backend itself.
    lm.free();
    EXPECT_EQ(lm.store, nullptr);
    EXPECT_EQ(lm.backend, nullptr);
    EXPECT_TRUE(lm.weights.layers.empty());
    EXPECT_EQ(lm.kv_cache.buffer, nullptr);
    EXPECT_EQ(lm.config.n_layer, 12);
    EXPECT_EQ(lm.config.hidden_size, 1024);
    EXPECT_EQ(lm.config.max_seq_len, 4096);
    tensor::backend_free(backend);
}

// Each case edits one thing in a fresh set of options and states whether the load succeeds and
// what it must print. The width is taken from the tensors, so a missing or wrong n_embd key still
// gives 64, while the layer count is taken from its key.
TEST(ResidualLM, KeysAndTensorsDecideTheShape) {
    struct Case {
        std::string name;
        test_models::AcousticModelOptions options;
        bool loads;
        std::string log;  // a line the load must print
    };
    std::vector<Case> cases;
    const auto add = [&](std::string name, bool loads, std::string log, auto edit) {
        test_models::AcousticModelOptions o;
        edit(o);
        cases.push_back({std::move(name), o, loads, std::move(log)});
    };
    // Without the key the default of 12 layers applies. The file has layers 0 and 1, so the first
    // tensor not found belongs to layer 2.
    add("no_n_layer", false, "VoxCPM2Transformer: missing tensor residual_lm.blk.2.attn_norm.weight\n",
        [](auto& o) { o.omitted_keys = {"voxcpm.residual_lm.n_layer"}; });
    add("no_n_embd", true, "loaded layers=2 hidden=64 ",
        [](auto& o) { o.omitted_keys = {"voxcpm.residual_lm.n_embd"}; });
    add("wrong_n_embd", true, "loaded layers=2 hidden=64 ", [](auto& o) {
        o.replaced_keys = {{"voxcpm.residual_lm.n_embd", uint32_t(2048)}};
    });
    add("no_rope_flag", true, "loaded layers=2 ", [](auto& o) { o.omitted_keys = {"voxcpm.residual_lm.no_rope"}; });
    add("output_norm", true, "loaded layers=2 ", [](auto& o) { o.output_norm_name = true; });
    add("no_norm", false,
        "VoxCPM2Transformer: missing tensor residual_lm.norm.weight or residual_lm.output_norm.weight\n",
        [](auto& o) { o.missing_tensors = {"residual_lm.norm.weight"}; });
    add("no_layer1_ffn", false, "VoxCPM2Transformer: missing tensor residual_lm.blk.1.ffn_up.weight\n",
        [](auto& o) { o.missing_tensors = {"residual_lm.blk.1.ffn_up.weight"}; });
    add("bad_output_proj", false,
        "VoxCPM2Transformer: attention output projection shape mismatch for residual_lm: got [64, 65], expected "
        "[64, 64]\n",
        [](auto& o) { o.wrong_shape_tensor = "residual_lm.blk.0.attn_output.weight"; });
    // Entries in missing_tensors also work as prefixes: this one removes every residual_lm tensor.
    add("no_tensors", false, "VoxCPM2GGUFWeightStore: no tensors matched requested prefixes in GGUF: ",
        [](auto& o) { o.missing_tensors = {"residual_lm."}; });

    tensor::Backend* backend = tensor::backend_cpu_init();
    for (const Case& c : cases) {
        VoxCPM2ResidualLM lm;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(lm.init_from_gguf(acoustic_path(c.name, c.options), backend), c.loads) << c.name;
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(c.log), std::string::npos) << c.name << ": " << log;
        // A failed load must leave backend, store and cache all unset, not a half-built model.
        EXPECT_EQ(lm.backend != nullptr, c.loads) << c.name;
        EXPECT_EQ(lm.store != nullptr, c.loads) << c.name;
        EXPECT_EQ(lm.kv_cache.max_length, c.loads ? kCache : 0) << c.name;
    }

    VoxCPM2ResidualLM lm;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(lm.init_from_gguf(acoustic_path("tiny"), nullptr));
    EXPECT_FALSE(lm.init_from_gguf("/nonexistent/acoustic.gguf", backend));
    const std::string log = ::testing::internal::GetCapturedStderr();
    // rfind with start 0 matches only at the beginning, so this checks that the null backend is
    // reported first.
    EXPECT_EQ(log.rfind("VoxCPM2ResidualLM: backend is null\n", 0), 0u) << log;
    EXPECT_NE(log.find("VoxCPM2GGUFWeightStore: failed to open GGUF: /nonexistent/acoustic.gguf\n"), std::string::npos);
    EXPECT_EQ(lm.store, nullptr);
    tensor::backend_free(backend);
}

// --- passes -------------------------------------------------------------------------------------

TEST(ResidualLM, FullPassMatchesReferenceWithAndWithoutRope) {
    // Two models that differ in the rotation alone get the same input. Each is held against the
    // reference, then against each other, which shows that the flag really changes the result.
    Model rope(acoustic_path("tiny"));
    Model plain(acoustic_path("no_rope", no_rope_options()));
    ASSERT_TRUE(plain.lm.config.no_rope);
    const int n = 7;
    const std::vector<float> x = inputs(n);
    const std::vector<float> with_rope = rope.lm.forward(x, n);
    const std::vector<float> without = plain.lm.forward(x, n);
    expect_near(with_rope, reference(rope.lm, x, n), 2e-4f, "rope");
    expect_near(without, reference(plain.lm, x, n), 2e-4f, "no rope");

    // Position 0 is not rotated, so only the later tokens tell the two apart.
    expect_near(token(with_rope, 0), token(without, 0), 1e-6f, "position 0");
    float later = 0;
    for (size_t i = kHidden; i < with_rope.size(); ++i) later = std::max(later, std::fabs(with_rope[i] - without[i]));
    EXPECT_GT(later, 1e-3f);

    const std::vector<float> three(x.begin(), x.begin() + 3 * kHidden);
    // Exact equality, not a tolerance: forward_last must be the last token of the same full pass.
    EXPECT_EQ(rope.lm.forward_last(three, 3), token(rope.lm.forward(three, 3), 2));
}

// Attention is causal, so token 4 of a six-token pass equals the last output of a five-token
// prefill. That lets one full pass serve as the expected result for prefill, step and prefill in
// pieces.
TEST(ResidualLM, PrefillThenStepContinuesTheFullPass) {
    for (const auto& [name, options] : {std::pair{"tiny", test_models::AcousticModelOptions{}},
                                        std::pair{"no_rope", no_rope_options()}}) {
        Model m(acoustic_path(name, options));
        const std::vector<float> x = inputs(6, 11);
        const std::vector<float> full = m.lm.forward(x, 6);
        const std::vector<float> head(x.begin(), x.begin() + 5 * kHidden);

        expect_near(m.lm.prefill_kv(head, 5), token(full, 4), 1e-5f, std::string(name) + " prefill");
        const std::vector<float> step = m.lm.forward_step(token(x, 5), 5);
        expect_near(step, token(full, 5), 1e-5f, std::string(name) + " step");

        // Another step at the same position overwrites its slot; a new prefill starts the cache over.
        m.lm.forward_step(token(x, 0), 6);
        m.lm.prefill_kv(head, 5);
        // The step at position 6 left an entry beyond the new prefill. Bitwise equality shows that
        // such a leftover is not attended to.
        EXPECT_EQ(m.lm.forward_step(token(x, 5), 5), step) << name;

        // One token needs no mask.
        expect_near(m.lm.prefill_kv(token(x, 0), 1), token(full, 0), 1e-5f, std::string(name) + " one token");

        // A later piece attends over the positions the earlier ones cached.
        m.lm.prefill_kv(std::vector<float>(x.begin(), x.begin() + 3 * kHidden), 3);
        const std::vector<float> rest(x.begin() + 3 * kHidden, x.begin() + 5 * kHidden);
        // The third argument is the start position: two tokens at 3 and 4 continue after the three
        // cached at 0 to 2.
        expect_near(m.lm.prefill_kv(rest, 2, 3), token(full, 4), 1e-5f, std::string(name) + " in pieces");
    }
}

TEST(ResidualLM, LongInputsUseThePaddedMask) {
    Model m(acoustic_path("tiny"));
    const int n = 300;  // mask rows padded to 512
    const std::vector<float> x = inputs(n, 17);
    // The tolerances below are wider than for the short input, as rounding differences grow with
    // the number of tokens summed over.
    const std::vector<float> want = reference(m.lm, x, n);
    expect_near(m.lm.forward(x, n), want, 5e-4f, "forward");
    expect_near(m.lm.prefill_kv(x, n), token(want, n - 1), 5e-4f, "prefill");
}

// Copies the first layer's keys for one position out of the backend. The third dimension is the
// position, so nb[2] is the byte distance between slots; the values are read as plain floats.
std::vector<float> cache_slot(const VoxCPM2KVCache& cache, int position) {
    const tensor::Tensor* k = cache.k_cache[0];
    std::vector<float> slot(size_t(k->ne[0] * k->ne[1]));
    tensor::backend_tensor_get(k, slot.data(), size_t(position) * k->nb[2], slot.size() * sizeof(float));
    return slot;
}

bool all_zero(const std::vector<float>& v) {
    return std::all_of(v.begin(), v.end(), [](float f) { return f == 0.0f; });
}

// 32767 is the last valid position and must really be written, while 32768 and -1 are refused on
// either side. The last slot then serves as a marker: it survives a refused prefill and is zeroed
// by clear_kv.
TEST(ResidualLM, StepsStayInsideTheCache) {
    Model m(acoustic_path("tiny"));
    const std::vector<float> x = inputs(1);
    EXPECT_EQ(m.lm.forward_step(x, kCache - 1).size(), size_t(kHidden));
    EXPECT_FALSE(all_zero(cache_slot(m.lm.kv_cache, kCache - 1)));

    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(m.lm.forward_step(x, kCache).empty());
    EXPECT_TRUE(m.lm.forward_step(x, -1).empty());
    EXPECT_TRUE(m.lm.prefill_kv(inputs(kCache + 1), kCache + 1).empty());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "VoxCPM2ResidualLM::forward_step: position 32768 outside the key/value cache of 32768 positions\n"
              "VoxCPM2ResidualLM::forward_step: position -1 outside the key/value cache of 32768 positions\n"
              "VoxCPM2ResidualLM::prefill_kv: 32769 tokens exceed the key/value cache of 32768 positions\n");
    EXPECT_FALSE(all_zero(cache_slot(m.lm.kv_cache, kCache - 1))) << "a refused prefill must not clear the cache";

    m.lm.clear_kv();
    EXPECT_TRUE(all_zero(cache_slot(m.lm.kv_cache, kCache - 1)));
}

TEST(ResidualLM, InvalidInputsAreRefused) {
    Model m(acoustic_path("tiny"));
    VoxCPM2ResidualLM unloaded;
    const std::vector<float> two = inputs(2);
    struct Case {
        std::vector<float> result;
        const char* log;
    };
    ::testing::internal::CaptureStderr();
    // A braced list is evaluated from left to right, so the captured lines come in the order of
    // the entries and can be compared as one string. forward_last reports under the name of
    // forward, and too much data is refused just like too little.
    const Case cases[] = {
        {m.lm.forward(two, 3), "VoxCPM2ResidualLM::forward: invalid input\n"},
        {m.lm.forward({}, 0), "VoxCPM2ResidualLM::forward: invalid input\n"},
        {m.lm.forward_last(two, -2), "VoxCPM2ResidualLM::forward: invalid input\n"},
        {m.lm.prefill_kv(two, 1), "VoxCPM2ResidualLM::prefill_kv: invalid input\n"},
        {m.lm.forward_step(two, 0), "VoxCPM2ResidualLM::forward_step: invalid input\n"},
        {unloaded.forward(inputs(1), 1), "VoxCPM2ResidualLM::forward: invalid input\n"},
        {unloaded.prefill_kv(inputs(1), 1), "VoxCPM2ResidualLM::prefill_kv: invalid input\n"},
        {unloaded.forward_step(inputs(1), 0), "VoxCPM2ResidualLM::forward_step: invalid input\n"},
    };
    const std::string log = ::testing::internal::GetCapturedStderr();
    std::string want;
    for (const Case& c : cases) {
        EXPECT_TRUE(c.result.empty()) << c.log;
        want += c.log;
    }
    EXPECT_EQ(log, want);
}

// --- helpers ------------------------------------------------------------------------------------

TEST(GraphUtils, DownloadAndCopyToken) {
    tensor::Backend* backend = tensor::backend_cpu_init();
    {
        // The inner block ends both guards before the backend is freed. The buffer guard is
        // declared after the context guard and therefore goes first.
        TensorContextGuard ctx(tensor::init({0, nullptr, true}));
        const std::vector<float> six = {1, 2, 3, 4, 5, 6};
        const int32_t ints[2] = {7, 8};
        tensor::Tensor* f = tensor::new_constant_2d(ctx.get(), tensor::Type::F32, 3, 2, six.data());
        tensor::Tensor* i = tensor::new_constant_1d(ctx.get(), tensor::Type::I32, 2, ints);
        BackendBufferGuard buffer(tensor::backend_alloc_ctx_tensors(ctx.get(), backend));
        ASSERT_NE(buffer.get(), nullptr);
        EXPECT_EQ(tensor_to_vector(f), six);
        // Only float tensors are downloaded; an integer tensor or a null pointer gives an empty
        // vector.
        EXPECT_TRUE(tensor_to_vector(i).empty());
        EXPECT_TRUE(tensor_to_vector(nullptr).empty());

        std::vector<float> dst = {9};
        // Token 1 of width 3 is elements 3 to 5, the values 4, 5 and 6. Token 2 would need
        // elements 6 to 8 of six, so it is refused and dst is emptied rather than left with old
        // data.
        EXPECT_TRUE(copy_token(six, 3, 1, dst));
        EXPECT_EQ(dst, (std::vector<float>{4, 5, 6}));
        EXPECT_FALSE(copy_token(six, 3, 2, dst));
        EXPECT_TRUE(dst.empty());
        EXPECT_FALSE(copy_token(six, 3, -1, dst));
    }
    // Guards around null must be able to go out of scope without harm.
    TensorContextGuard no_ctx(nullptr);
    BackendBufferGuard no_buffer(nullptr);
    tensor::backend_free(backend);
}

}  // namespace
