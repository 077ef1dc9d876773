/*
 * Checks the FSQ quantiser and its loader against GGUF files that the tests write themselves and
 * against a reference computed in double. A test usually starts from a valid FsqFile, alters one
 * part, writes it with write_fsq_file and loads it into an FSQModule. Numeric tests pass a builder
 * to run_graph, which computes on the CPU backend, and compare the output with reference_level or
 * reference_forward; the latter reads its weights from the same file through FileTensors. Refusal
 * tests compare stderr text and then use expect_not_loaded to confirm that a failed load leaves no
 * pointers behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "tensor/backend.h"
#include "tensor/gguf.h"
#include "tensor/tensor.h"
#include "test_models/fixture_files.h"
#include "test_models/random_weights.h"
#include "voxcpm2_fsq.h"

namespace {

using test_models::RandomTensor;
using tensor::Type;

// Registering from a static initialiser puts the environment in place before the tests run. gtest
// takes ownership of the object, so it must not be deleted here; the variable exists to make the
// call happen.
const ::testing::Environment* const cleanup = ::testing::AddGlobalTestEnvironment(new test_models::FixtureCleanup);

// The two sizes differ so that swapped dimensions show up: a transposed weight is [32, 16] where
// [16, 32] is expected, which equal sizes would hide.
constexpr int64_t kHidden = 32;
constexpr int64_t kLatent = 16;

std::vector<RandomTensor> fsq_tensors() {
    // Shapes list the row length first, so the input weight is kLatent rows of kHidden values. The
    // output bias has to stay last, because the missing_out_bias case removes it with pop_back.
    return {
        {"fsq.in_proj.weight", Type::F16, {kHidden, kLatent}, test_models::uniform_recipe(11, kHidden)},
        {"fsq.in_proj.bias", Type::F32, {kLatent}, {12, 0.2f, 0.0f}},
        {"fsq.out_proj.weight", Type::F16, {kLatent, kHidden}, test_models::uniform_recipe(13, kLatent)},
        {"fsq.out_proj.bias", Type::F32, {kHidden}, {14, 0.2f, 0.0f}},
    };
}

// An acoustic file reduced to what the quantiser reads; each variant changes one thing.
struct FsqFile {
    std::vector<RandomTensor> tensors = fsq_tensors();
    // The default does nothing rather than being empty, since write_fsq_file calls keys
    // unconditionally and an empty std::function would throw.
    std::function<void(tensor::GgufContext*)> keys = [](tensor::GgufContext*) {};
};

// The name becomes part of the path, so two fixtures with the same name would overwrite each
// other. The file's keys are set before the tensors are added and written. The check is EXPECT
// because gtest's ASSERT macros need a function that returns void.
std::string write_fsq_file(const std::string& name, const FsqFile& file) {
    const std::string path = (test_models::fixture_dir() / ("fsq-" + name + ".gguf")).string();
    tensor::GgufContext* gguf = tensor::gguf_init_empty();
    file.keys(gguf);
    std::string error;
    EXPECT_TRUE(test_models::write_random_gguf(gguf, file.tensors, path, &error)) << error;
    tensor::gguf_free(gguf);
    return path;
}

// Gives a reference into file.tensors for editing in place. The name must be present, as the
// search result is dereferenced directly, and the reference lasts only until the vector is resized
// or reassigned.
RandomTensor& named(FsqFile& file, const std::string& name) {
    return *std::find_if(file.tensors.begin(), file.tensors.end(),
                         [&](const RandomTensor& t) { return t.name == name; });
}

// F32 data is copied as it is; other types go through the conversion function of their type, which
// is how the F16 weights become usable in the double reference. n counts elements, not bytes.
std::vector<float> to_floats(const void* data, Type type, int64_t n) {
    std::vector<float> out(size_t(n), 0.0f);
    if (type == Type::F32) {
        std::memcpy(out.data(), data, out.size() * sizeof(float));
    } else {
        tensor::get_type_traits(type)->to_float(data, out.data(), n);
    }
    return out;
}

// Fetches the raw stored bytes without conversion, so F16 weights can be compared bit for bit with
// the file.
std::vector<uint8_t> download(const tensor::Tensor* t) {
    std::vector<uint8_t> bytes(tensor::nbytes(t));
    EXPECT_TRUE(tensor::backend_tensor_get(t, bytes.data(), 0, bytes.size()));
    return bytes;
}

// The file's tensors read back with their data by the GGUF reader.
class FileTensors {
public:
    explicit FileTensors(const std::string& path) : gguf(tensor::gguf_init_from_file(path.c_str(), {false, &ctx})) {}
    ~FileTensors() {
        tensor::gguf_free(gguf);
        tensor::free(ctx);
    }
    const tensor::Tensor* get(const std::string& name) const { return tensor::get_tensor(ctx, name); }
    // Values come out flat in storage order, whatever the shape, so a bias stored as {1, 16} reads
    // the same as one stored as {16}. The name must exist in the file.
    std::vector<float> values(const std::string& name) const {
        const tensor::Tensor* t = get(name);
        return to_floats(t->data, t->type, tensor::nelements(t));
    }

private:
    // ctx has to be declared before gguf. Members are initialised in declaration order, and the
    // reader fills ctx through its address while gguf is being initialised; in the other order the
    // nullptr initialiser would wipe out the pointer afterwards.
    tensor::Context* ctx = nullptr;
    tensor::GgufContext* gguf = nullptr;
};

using Builder = std::function<tensor::Tensor*(tensor::Context*, tensor::Tensor*)>;

// Runs build(x) with x [width, values/width] on the backend and returns the output's values.
std::vector<float> run_graph(tensor::Backend* backend, const std::vector<float>& x, int64_t width,
                             const Builder& build) {
    tensor::Context* ctx = tensor::init({0, nullptr, true});
    // The row count is derived from the data: 160 values at width 32 give 5 rows. The width must
    // not be zero and should divide the size exactly.
    tensor::Tensor* in = tensor::new_tensor_2d(ctx, Type::F32, width, int64_t(x.size()) / width);
    tensor::set_input(in);
    tensor::Tensor* out = build(ctx, in);
    std::vector<float> result;
    // A builder that refuses its input returns null. The result then stays empty, and the callers'
    // size checks report it instead of the graph code running on a null tensor.
    if (out) {
        tensor::set_output(out);
        tensor::Graph* graph = tensor::new_graph_custom(ctx, 65536, false);
        tensor::build_forward_expand(graph, out);
        // Tensor data gets its backend memory here, after the whole graph has been built, so the
        // input values can be uploaded only from this point on.
        tensor::Buffer* buffer = tensor::backend_alloc_ctx_tensors(ctx, backend);
        EXPECT_TRUE(tensor::backend_tensor_set(in, x.data(), 0, x.size() * sizeof(float)));
        EXPECT_EQ(tensor::backend_graph_compute(backend, graph), tensor::Status::SUCCESS);
        result.resize(size_t(tensor::nelements(out)));
        EXPECT_TRUE(tensor::backend_tensor_get(out, result.data(), 0, result.size() * sizeof(float)));
        // The output has been copied into result by now, so the buffer can go, followed by the
        // context that describes its tensors.
        tensor::backend_buffer_free(buffer);
    }
    tensor::free(ctx);
    return result;
}

// Treats all values as one row, so the width equals the number of values. x must not be empty,
// because run_graph divides by the width.
std::vector<float> quantize(tensor::Backend* backend, const std::vector<float>& x, float scale) {
    const Builder build = [scale](tensor::Context* ctx, tensor::Tensor* in) {
        return voxcpm2_fsq_quantize(ctx, in, scale);
    };
    return run_graph(backend, x, int64_t(x.size()), build);
}

// Rounding half away from zero, clamped to the scale's levels.
double reference_level(float y, float scale) {
    // The highest level is the scale rounded to the nearest integer with halves up: 9 gives 9, 2.6
    // gives 3, 4.5 gives 5 and 0.4 gives 0.
    const double levels = std::floor(double(scale) + 0.5);
    // The magnitude is rounded first and the sign put back afterwards, which makes the result
    // symmetric. For y = -4.6 and scale 9, floor(5.1) is 5, the minimum with 9 is 5, and the
    // result is -5.
    return std::copysign(std::min(levels, std::floor(std::fabs(double(y)) + 0.5)), double(y));
}

// Replaces the first %s only; a message without one is returned unchanged, so the refusal table
// can mix both kinds.
std::string replace_path(std::string text, const std::string& path) {
    const size_t at = text.find("%s");
    return at == std::string::npos ? text : text.replace(at, 2, path);
}

// Going through snprintf gives infinity and NaN the platform's own spelling. The buffer holds any
// float: the largest has 39 digits before the point, plus sign, point and six decimals, after a
// 39-character prefix.
std::string scale_line(float scale) {
    char line[128];
    std::snprintf(line, sizeof line, "FSQModule: invalid quantization scale: %f\n", double(scale));
    return line;
}

// Leaves config out on purpose, since the configuration keeps its values after free.
void expect_not_loaded(const FSQModule& fsq) {
    EXPECT_EQ(fsq.gguf, nullptr);
    EXPECT_EQ(fsq.meta_ctx, nullptr);
    EXPECT_EQ(fsq.weight_ctx, nullptr);
    EXPECT_EQ(fsq.memory.buffer, nullptr);
    EXPECT_EQ(fsq.memory.file, nullptr);
    EXPECT_EQ(fsq.backend, nullptr);
    EXPECT_EQ(fsq.weights.in_proj_weight, nullptr);
    EXPECT_EQ(fsq.weights.in_proj_bias, nullptr);
    EXPECT_EQ(fsq.weights.out_proj_weight, nullptr);
    EXPECT_EQ(fsq.weights.out_proj_bias, nullptr);
}

// gtest builds a new fixture object for each test, so each one gets its own backend. Modules
// declared in a test body go out of scope before TearDown frees the backend they were loaded on.
class FSQTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(backend, nullptr); }
    void TearDown() override { tensor::backend_free(backend); }
    tensor::Backend* backend = tensor::backend_cpu_init();
};

// A file whose alignment keeps every tensor on a 32-byte boundary is used in place, read-only; one
// with a smaller alignment is copied into backend memory. Either way the bytes are the file's.
TEST_F(FSQTest, LoadsTheFsqTensorsWithShapesFromTheFileAndScaleFromItsKey) {
    for (const uint32_t alignment : {32u, 16u}) {
        SCOPED_TRACE(alignment);
        FsqFile file;
        // One tensor outside the fsq. prefix and one unknown tensor inside it: the first must be
        // left out of weight_ctx, the second must be kept although no weight field refers to it.
        file.tensors.push_back({"locenc.proj.weight", Type::F32, {8, 8}, {21, 1.0f, 0.0f}});
        file.tensors.push_back({"fsq.extra", Type::F32, {4}, {22, 1.0f, 0.0f}});
        file.keys = [alignment](tensor::GgufContext* g) {
            // This key contradicts the file, whose weights have 16 latent channels. The test
            // expects 16, so the shapes win over the key.
            tensor::gguf_set_val_u32(g, "voxcpm.fsq.latent_dim", 8);
            tensor::gguf_set_val_f32(g, "voxcpm.fsq.scale", 5.0f);
            tensor::gguf_set_val_u32(g, "general.alignment", alignment);
        };
        const std::string path = write_fsq_file("valid" + std::to_string(alignment), file);

        FSQModule fsq;
        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(fsq.init_from_gguf(path, backend));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "FSQModule: loaded hidden_size=32 latent_dim=16 scale=5.000\n");
        EXPECT_EQ(fsq.config.hidden_size, kHidden);
        EXPECT_EQ(fsq.config.latent_dim, kLatent);
        EXPECT_EQ(fsq.config.scale, 5.0f);
        EXPECT_EQ(fsq.backend, backend);
        EXPECT_EQ(tensor::backend_buffer_get_usage(fsq.memory.buffer), tensor::BufferUsage::WEIGHTS);
        EXPECT_EQ(tensor::backend_buffer_is_read_only(fsq.memory.buffer), alignment == 32);
        EXPECT_NE(tensor::get_tensor(fsq.weight_ctx, "fsq.extra"), nullptr);
        EXPECT_EQ(tensor::get_tensor(fsq.weight_ctx, "locenc.proj.weight"), nullptr);

        // Reads the same file a second time, independently of the module, as the source of the
        // expected types, shapes and bytes.
        const FileTensors expected(path);
        const std::pair<const char*, tensor::Tensor*> loaded[] = {
            {"fsq.in_proj.weight", fsq.weights.in_proj_weight},
            {"fsq.in_proj.bias", fsq.weights.in_proj_bias},
            {"fsq.out_proj.weight", fsq.weights.out_proj_weight},
            {"fsq.out_proj.bias", fsq.weights.out_proj_bias},
            {"fsq.extra", tensor::get_tensor(fsq.weight_ctx, "fsq.extra")},
        };
        for (const auto& [name, t] : loaded) {
            SCOPED_TRACE(name);
            ASSERT_NE(t, nullptr);
            const tensor::Tensor* want = expected.get(name);
            EXPECT_EQ(t->name, name);
            EXPECT_EQ(t->type, want->type);
            EXPECT_TRUE(tensor::are_same_shape(t, want));
            const std::vector<uint8_t> bytes = download(t);
            EXPECT_EQ(std::memcmp(bytes.data(), want->data, bytes.size()), 0);
        }
    }
}

TEST_F(FSQTest, ConfigurationOutlivesFreeAndKeysOfAnotherTypeAreIgnored) {
    FsqFile scaled;
    scaled.keys = [](tensor::GgufContext* g) { tensor::gguf_set_val_f32(g, "voxcpm.fsq.scale", 5.0f); };
    FsqFile mistyped;
    mistyped.keys = [](tensor::GgufContext* g) {
        tensor::gguf_set_val_i32(g, "voxcpm.fsq.latent_dim", 99);
        tensor::gguf_set_val_f64(g, "voxcpm.fsq.scale", 3.0);
    };

    FSQModule fsq;
    ASSERT_TRUE(fsq.init_from_gguf(write_fsq_file("scaled", scaled), backend));
    // Overwriting the value first proves that load_metadata reads the key again: without a fresh
    // read the scale would stay 1.
    fsq.config.scale = 1.0f;
    EXPECT_TRUE(fsq.load_metadata());
    EXPECT_EQ(fsq.config.scale, 5.0f);

    fsq.free();
    expect_not_loaded(fsq);
    // With the file released there is nothing to read from, so the call fails, yet the earlier
    // configuration must remain.
    EXPECT_FALSE(fsq.load_metadata());
    EXPECT_EQ(fsq.config.hidden_size, kHidden);
    EXPECT_EQ(fsq.config.scale, 5.0f);

    ASSERT_TRUE(fsq.init_from_gguf(write_fsq_file("mistyped", mistyped), backend));
    // The file holds the scale as a 64-bit float of 3, which is ignored. The value stays 5 from
    // the previous load rather than becoming 3 or falling back to the default of 9.
    EXPECT_EQ(fsq.config.scale, 5.0f);
    // Seven is neither the mistyped key's 99 nor the 16 of the shapes, so its survival shows that
    // load_metadata changed nothing here.
    fsq.config.latent_dim = 7;
    EXPECT_TRUE(fsq.load_metadata());
    EXPECT_EQ(fsq.config.latent_dim, 7);
    EXPECT_EQ(fsq.config.scale, 5.0f);
}

// One way to spoil a file: change edits a valid FsqFile, and line is the complete stderr text
// expected from loading it.
struct Refusal {
    std::string name;
    std::function<void(FsqFile&)> change;
    std::string line;  // %s stands for the file's path
};

TEST_F(FSQTest, MalformedFilesAreRefusedWithOneLineAndLeaveNothingLoaded) {
    // Returns an editor that in turn installs a key writer. The scale is captured by value at both
    // levels because the inner functions run long after with_scale has returned.
    const auto with_scale = [](float scale) {
        return [scale](FsqFile& f) {
            f.keys = [scale](tensor::GgufContext* g) { tensor::gguf_set_val_f32(g, "voxcpm.fsq.scale", scale); };
        };
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each case has a single defect, so a single message is due. Shape messages print only the
    // first two dimensions, which is why 3d_out_weight reads "got [16, 32], expected [16, 32]":
    // the refusal comes from its third dimension of 2.
    const std::vector<Refusal> cases = {
        {"no_tensors", [](FsqFile& f) { f.tensors.clear(); }, "FSQModule: no tensors in GGUF: %s\n"},
        {"no_fsq_tensors",
         [](FsqFile& f) {
             // The second name begins with fsq but lacks the dot, so it must not count as a match
             // for the prefix.
             f.tensors = {{"locenc.proj.weight", Type::F32, {8}, {1, 1.0f, 0.0f}},
                          {"fsqin_proj.weight", Type::F32, {8}, {2, 1.0f, 0.0f}}};
         },
         "FSQModule: no fsq.* tensors found in GGUF: %s\n"},
        {"missing_out_bias", [](FsqFile& f) { f.tensors.pop_back(); }, "FSQModule: missing one or more FSQ tensors\n"},
        {"empty_in_weight", [](FsqFile& f) { named(f, "fsq.in_proj.weight").ne = {kHidden, 0}; },
         "FSQModule: invalid in_proj.weight shape\n"},
        {"3d_in_weight", [](FsqFile& f) { named(f, "fsq.in_proj.weight").ne = {kHidden, kLatent, 2}; },
         "FSQModule: invalid in_proj.weight shape\n"},
        {"short_in_bias", [](FsqFile& f) { named(f, "fsq.in_proj.bias").ne = {kLatent / 2}; },
         "FSQModule: in_proj.bias shape mismatch: got 8, expected 16\n"},
        {"transposed_out_weight", [](FsqFile& f) { named(f, "fsq.out_proj.weight").ne = {kHidden, kLatent}; },
         "FSQModule: out_proj.weight shape mismatch: got [32, 16], expected [16, 32]\n"},
        {"3d_out_weight", [](FsqFile& f) { named(f, "fsq.out_proj.weight").ne = {kLatent, kHidden, 2}; },
         "FSQModule: out_proj.weight shape mismatch: got [16, 32], expected [16, 32]\n"},
        {"short_out_bias", [](FsqFile& f) { named(f, "fsq.out_proj.bias").ne = {kLatent}; },
         "FSQModule: out_proj.bias shape mismatch: got 16, expected 32\n"},
        {"zero_scale", with_scale(0.0f), scale_line(0.0f)},
        {"negative_scale", with_scale(-9.0f), scale_line(-9.0f)},
        {"infinite_scale", with_scale(inf), scale_line(inf)},
        {"nan_scale", with_scale(nan), scale_line(nan)},
        {"scale_beyond_level_cap", with_scale(1e9f), scale_line(1e9f)},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        FsqFile file;
        c.change(file);
        const std::string path = write_fsq_file(c.name, file);
        FSQModule fsq;
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(fsq.init_from_gguf(path, backend));
        // Comparing the whole text, not searching in it, also fails the test if a second line is
        // printed.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), replace_path(c.line, path));
        expect_not_loaded(fsq);
    }
}

TEST_F(FSQTest, UnreadableFilesAndAMissingBackendAreRefused) {
    const std::string valid = write_fsq_file("unreadable-source", {});
    const std::string truncated = (test_models::fixture_dir() / "fsq-truncated.gguf").string();
    std::filesystem::copy_file(valid, truncated, std::filesystem::copy_options::overwrite_existing);
    // The tensor data at the end of the file is far longer than 16 bytes, so this cut leaves the
    // header whole and makes only the data too short.
    std::filesystem::resize_file(truncated, std::filesystem::file_size(valid) - 16);

    for (const std::string& path : {std::string("/nonexistent/acoustic.gguf"), truncated}) {
        SCOPED_TRACE(path);
        FSQModule fsq;
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(fsq.init_from_gguf(path, backend));
        const std::string err = ::testing::internal::GetCapturedStderr();
        // The text is searched, not compared whole, so further output on stderr does not fail the
        // test.
        EXPECT_NE(err.find("FSQModule: failed to open GGUF: " + path + "\n"), std::string::npos) << err;
        expect_not_loaded(fsq);
    }

    FSQModule fsq;
    // A successful load comes first so that the refused call below has something to clear: a
    // failed init must also drop what an earlier one loaded.
    ASSERT_TRUE(fsq.init_from_gguf(valid, backend));
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(fsq.init_from_gguf(valid, nullptr));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "FSQModule: backend is null\n");
    expect_not_loaded(fsq);
}

TEST_F(FSQTest, DefaultScaleRoundsToNineteenLevelsWithHalvesAwayFromZero) {
    // With scale 9 the outputs are k/9 for k from -9 to 9. An input of 0.05 gives 0.45 and rounds
    // to 0, 0.0556 gives 0.5004 and rounds to 1, and 9.6/9 would round to 10 but is clamped to 9,
    // hence 1.
    const std::vector<std::pair<float, float>> cases = {
        {0.0f, 0.0f},          {0.05f, 0.0f},         {0.0556f, 1.0f / 9},   {0.5f / 9, 1.0f / 9},
        {-0.0556f, -1.0f / 9}, {-0.05f, 0.0f},        {4.4f / 9, 4.0f / 9},  {-4.6f / 9, -5.0f / 9},
        {0.99f, 1.0f},         {9.6f / 9, 1.0f},      {2.0f, 1.0f},          {-5.0f, -1.0f},
    };
    std::vector<float> x;
    for (const auto& c : cases) x.push_back(c.first);
    const std::vector<float> q = quantize(backend, x, 9.0f);
    ASSERT_EQ(q.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_FLOAT_EQ(q[i], cases[i].second) << "x = " << cases[i].first;
}

// Pins the width of the band below a half that still rounds up. With scale 2, 0.2499998 becomes
// 0.4999996, about 4e-7 short, and gives level 1, or 0.5; 0.249999 becomes 0.499998, about 2e-6
// short, and gives 0.
TEST_F(FSQTest, ValuesJustBelowAHalfRoundUpWithinAMillionth) {
    // A scale of 2 doubles exactly, so y is known to the last bit.
    const std::vector<std::pair<float, float>> cases = {
        {0.25f, 0.5f},          {0.2499998f, 0.5f},    {0.249999f, 0.0f},    {-0.2499998f, -0.5f},
        {0.74999975f, 1.0f},    {0.749999f, 0.5f},     {-0.749999f, -0.5f},  {1.0f, 1.0f},
    };
    std::vector<float> x;
    for (const auto& c : cases) x.push_back(c.first);
    const std::vector<float> q = quantize(backend, x, 2.0f);
    ASSERT_EQ(q.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_FLOAT_EQ(q[i], cases[i].second) << "x = " << cases[i].first;
}

TEST_F(FSQTest, QuantiserMatchesRoundingToClampedLevelsAcrossScales) {
    std::vector<float> x;
    // The inputs must go past 1. At scale 4.5 the top level, 5, starts at y = 4.5, which is x = 1;
    // that point is skipped below as an exact half, so only larger magnitudes reach the level.
    for (int i = -1300; i <= 1300; ++i) x.push_back(float(i) / 1000.0f);
    for (float scale : {9.0f, 2.6f, 4.5f, 1.0f, 0.6f, 17.0f}) {
        SCOPED_TRACE(scale);
        const std::vector<float> q = quantize(backend, x, scale);
        ASSERT_EQ(q.size(), x.size());
        std::set<float> levels;
        for (size_t i = 0; i < x.size(); ++i) {
            const float y = scale * x[i];
            const double frac = std::fabs(y) - std::floor(std::fabs(y));
            // Near a half the quantiser may round up slightly early while the reference does not,
            // so these points are skipped. The margin must stay wider than the band that the
            // previous test pins.
            if (std::fabs(frac - 0.5) < 2e-6) continue;
            EXPECT_FLOAT_EQ(q[i], float(reference_level(y, scale) / scale)) << "x = " << x[i];
            levels.insert(q[i]);
        }
        // Counts the distinct outputs, both signs plus zero: scale 9 gives 19, 2.6 gives 7 and 0.6
        // gives 3. Negative zero and zero compare equal in the set and count once.
        EXPECT_EQ(levels.size(), size_t(2 * std::floor(scale + 0.5) + 1));
    }
}

// A scale of 0.4 rounds to zero levels, so even 100, which scales to 40, is clamped to 0. The
// vector comparison accepts negative zero as well.
TEST_F(FSQTest, ScaleBelowOneHalfGivesZeros) {
    const std::vector<float> q = quantize(backend, {-3.0f, -0.5f, 0.0f, 0.7f, 100.0f}, 0.4f);
    EXPECT_EQ(q, std::vector<float>(5, 0.0f));
}

// Graphs are built here but not computed, so x needs no data.
TEST_F(FSQTest, QuantiserUsesSixOpsPerLevelOfFourKinds) {
    tensor::Context* ctx = tensor::init({0, nullptr, true});
    tensor::Tensor* x = tensor::new_tensor_2d(ctx, Type::F32, 16, 3);
    for (float scale : {9.0f, 2.6f, 0.4f}) {
        SCOPED_TRACE(scale);
        tensor::Graph* graph = tensor::new_graph_custom(ctx, 1024, false);
        tensor::build_forward_expand(graph, voxcpm2_fsq_quantize(ctx, x, scale));
        const int levels = voxcpm2_fsq_levels(scale);
        // Two operations remain whatever the scale, and each level adds six: 56 nodes for scale 9,
        // 20 for 2.6 with its three levels, and 2 for 0.4.
        EXPECT_EQ(tensor::graph_n_nodes(graph), levels > 0 ? 6 * levels + 2 : 2);
        for (int i = 0; i < tensor::graph_n_nodes(graph); ++i) {
            const tensor::Op op = tensor::graph_node(graph, i)->op;
            EXPECT_TRUE(op == tensor::Op::SCALE || op == tensor::Op::SCALE_BIAS || op == tensor::Op::STEP ||
                        op == tensor::Op::ADD || op == tensor::Op::SUB)
                << tensor::op_name(op);
        }
    }
    EXPECT_EQ(voxcpm2_fsq_levels(9.0f), 9);
    // A tiny positive scale is still valid and simply yields no levels, unlike the negative one
    // below, which is refused.
    EXPECT_EQ(voxcpm2_fsq_levels(1e-40f), 0);

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(voxcpm2_fsq_quantize(ctx, x, -1.0f), nullptr);
    EXPECT_EQ(voxcpm2_fsq_quantize(ctx, x, 1e6f), nullptr);
    EXPECT_EQ(voxcpm2_fsq_quantize(nullptr, x, 9.0f), nullptr);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("FSQModule: quantize"), std::string::npos);
    tensor::free(ctx);
}

// in·x + bias, tanh, rounding and the projection back, in double from the file's values.
std::vector<float> reference_forward(const FileTensors& file, const std::vector<float>& x, float scale) {
    // Weights are indexed row by row with the input channel running fastest: w_in[j * kHidden + k]
    // links hidden channel k to latent channel j, and w_out[m * kLatent + j] links latent j back
    // to hidden m.
    const std::vector<float> w_in = file.values("fsq.in_proj.weight");
    const std::vector<float> b_in = file.values("fsq.in_proj.bias");
    const std::vector<float> w_out = file.values("fsq.out_proj.weight");
    const std::vector<float> b_out = file.values("fsq.out_proj.bias");
    const size_t n = x.size() / kHidden;
    std::vector<float> out(x.size());
    for (size_t t = 0; t < n; ++t) {
        std::vector<double> q(kLatent);
        for (int64_t j = 0; j < kLatent; ++j) {
            double acc = b_in[j];
            for (int64_t k = 0; k < kHidden; ++k) acc += double(w_in[j * kHidden + k]) * x[t * kHidden + k];
            const double y = double(scale) * std::tanh(acc);
            const double frac = std::fabs(y) - std::floor(std::fabs(y));
            // Near a half, the small difference between float and double could select another
            // level. That moves q by 1/scale, about 0.11 at scale 9, and the final comparison
            // would fail for no real reason, so an unsuitable fixture is reported here.
            EXPECT_GT(std::fabs(frac - 0.5), 1e-4) << "fixture value too close to a level boundary";
            q[j] = reference_level(float(y), scale) / scale;
        }
        for (int64_t m = 0; m < kHidden; ++m) {
            double acc = b_out[m];
            for (int64_t j = 0; j < kLatent; ++j) acc += double(w_out[m * kLatent + j]) * q[j];
            out[t * kHidden + m] = float(acc);
        }
    }
    return out;
}

std::vector<float> hidden_states(size_t n) {
    std::vector<float> x(n * kHidden);
    // A fixed formula instead of random numbers keeps the inputs identical in each run, so the
    // distance from level boundaries does not vary. Values lie between -2 and 2.
    for (size_t i = 0; i < x.size(); ++i) x[i] = 2.0f * std::sin(0.37f * float(i) + 0.1f);
    return x;
}

// Loads the file and compares forward over n tokens with the reference.
void expect_forward_matches_reference(tensor::Backend* backend, const std::string& path, size_t n) {
    FSQModule fsq;
    ASSERT_TRUE(fsq.init_from_gguf(path, backend));
    const std::vector<float> x = hidden_states(n);
    const Builder build = [&](tensor::Context* ctx, tensor::Tensor* in) { return fsq.forward(ctx, in); };
    const std::vector<float> out = run_graph(backend, x, kHidden, build);
    // Uses the scale that the module ended up with, so the reference follows the file's key or the
    // default alike.
    const std::vector<float> want = reference_forward(FileTensors(path), x, fsq.config.scale);
    ASSERT_EQ(out.size(), want.size());
    for (size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], want[i], 1e-4) << "at " << i;
}

TEST_F(FSQTest, ForwardProjectsQuantisesAndProjectsBack) {
    expect_forward_matches_reference(backend, write_fsq_file("forward", {}), 5);
}

TEST_F(FSQTest, BiasesStoredAsRowsAddPerChannel) {
    // With as many tokens as latent channels a row-shaped bias would also broadcast across tokens.
    FsqFile rows;
    // Only the shape changes; the number of values stays the same, so the reference can read these
    // biases as before.
    named(rows, "fsq.in_proj.bias").ne = {1, kLatent};
    named(rows, "fsq.out_proj.bias").ne = {1, kHidden};
    expect_forward_matches_reference(backend, write_fsq_file("row-biases", rows), size_t(kLatent));
}

TEST_F(FSQTest, ForwardRefusesBrokenContracts) {
    FSQModule fsq;
    tensor::Context* ctx = tensor::init({0, nullptr, true});
    tensor::Tensor* x = tensor::new_tensor_2d(ctx, Type::F32, kHidden, 2);
    ::testing::internal::CaptureStderr();
    // Nothing has been loaded yet, so forward must return null instead of using missing weights.
    EXPECT_EQ(fsq.forward(ctx, x), nullptr);
    ASSERT_TRUE(fsq.init_from_gguf(write_fsq_file("contracts", {}), backend));
    EXPECT_EQ(fsq.forward(nullptr, x), nullptr);
    EXPECT_EQ(fsq.forward(ctx, nullptr), nullptr);
    EXPECT_EQ(fsq.forward(ctx, tensor::new_tensor_2d(ctx, Type::F32, kHidden + 1, 2)), nullptr);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The capture also spans the successful load, which prints its own line, so the refusal text
    // is searched for.
    EXPECT_NE(err.find("FSQModule: forward needs"), std::string::npos) << err;
    // The same module and context still accept a proper input after the refusals. Only the shape
    // is checked, as nothing is computed.
    tensor::Tensor* out = fsq.forward(ctx, x);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->ne[0], kHidden);
    EXPECT_EQ(out->ne[1], 2);
    tensor::free(ctx);
}

TEST_F(FSQTest, InitManualAdoptsValidTensorsAndClearsInvalidOnes) {
    tensor::Context* ctx = tensor::init({0, nullptr, true});
    tensor::Tensor* in_w = tensor::new_tensor_2d(ctx, Type::F16, 24, 8);
    tensor::Tensor* in_b = tensor::new_tensor_1d(ctx, Type::F32, 8);
    tensor::Tensor* out_w = tensor::new_tensor_2d(ctx, Type::F16, 8, 24);
    tensor::Tensor* out_b = tensor::new_tensor_1d(ctx, Type::F32, 24);

    FSQModule fsq;
    // An empty config takes both sizes from the tensors, 24 and 8, and keeps the default scale of
    // 9. The module points at the given tensors themselves, as the check on out_b shows.
    ASSERT_TRUE(fsq.init_manual({}, in_w, in_b, out_w, out_b));
    EXPECT_EQ(fsq.config.hidden_size, 24);
    EXPECT_EQ(fsq.config.latent_dim, 8);
    EXPECT_EQ(fsq.config.scale, 9.0f);
    EXPECT_EQ(fsq.weights.out_proj_bias, out_b);

    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(fsq.init_manual({24, 8, -1.0f}, in_w, in_b, out_w, out_b));
    // The output bias stands in for the input bias and has 24 values where the latent size calls
    // for 8.
    EXPECT_FALSE(fsq.init_manual({}, in_w, out_b, out_w, out_b));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              scale_line(-1.0f) + "FSQModule: in_proj.bias shape mismatch: got 24, expected 8\n");
    expect_not_loaded(fsq);
    // The context belongs to the test, which frees it once the refused calls have cleared the
    // module's pointers into it.
    tensor::free(ctx);
}

}  // namespace
