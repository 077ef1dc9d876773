// The mixture-of-experts fixture set: written alike every time, its expert files hold exactly the
// model's expert planes where the manifest says, and each manifest variant loads or is refused as
// it should.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lm/moe_experts.h"
#include "model.h"
#include "moe_test_support.h"

namespace {

using moe_test::ModelPtr;
using test_models::ManifestVariant;
using test_models::moe_fixture_dir;
namespace fs = std::filesystem;

// Handed over to GoogleTest, which tears it down after all tests; until then tests can share
// fixture folders.
const ::testing::Environment* const cleanup = ::testing::AddGlobalTestEnvironment(new test_models::FixtureCleanup);

std::vector<char> bytes_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators take the bytes as they are, without skipping whitespace. A file that
    // cannot be opened gives an empty vector, so a missing copy differs from any original that has
    // content.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(MoeFixture, EqualOptionsWriteEqualBytes) {
    const fs::path a = moe_fixture_dir("tiny");
    const fs::path b = test_models::fixture_dir() / "moe-again";
    // Default options, as for "tiny", written a second time into another folder. Without the
    // assertion the comparison would run against files that may not exist.
    ASSERT_TRUE(test_models::write_moe_fixture({}, b.string()));
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(a)) {
        if (!entry.is_regular_file()) continue;
        ++files;
        // The path relative to the first folder finds the counterpart in the second.
        EXPECT_EQ(bytes_of(entry.path()), bytes_of(b / fs::relative(entry.path(), a))) << entry.path();
    }
    // Guards against a loop that passes because it found too few files to compare.
    EXPECT_EQ(files, 5u);
}

// Every expert slice the manifest names holds that expert's plane of the model's tensor.
void expect_slices_match_the_model(const std::string& dir) {
    // Loaded without an experts folder, so the tensors hold the planes of all experts to compare
    // with.
    ModelPtr m(dir + "/moe.gguf");
    // A failed assertion leaves only this helper; the calling test goes on with the next fixture.
    ASSERT_NE(m.model, nullptr);
    const lm::moe_experts experts((dir + "/moe-experts").c_str());
    EXPECT_EQ(experts.layer_count(), int32_t(m.model->hp.n_layer));
    for (const lm::LayerWeights& l : m.model->layers) {
        for (const tensor::Tensor* t : {l.ffn_gate_exps, l.ffn_up_exps, l.ffn_down_exps, l.ffn_gate_up_exps}) {
            // A layer has null for the families it does not use, as separate gate and up tensors
            // and a merged one are different fields.
            if (!t) continue;
            const lm::moe_experts_entry* e = experts.find(t->name.c_str());
            ASSERT_NE(e, nullptr) << t->name;
            EXPECT_EQ(e->quant_type, t->type);
            EXPECT_EQ(e->expert_stride % 4096, 0u);
            const std::vector<char> file = bytes_of(e->repacked_file);
            // The third dimension counts the experts, and nb[2] is the distance in bytes between
            // two of their planes.
            for (int64_t x = 0; x < t->ne[2]; ++x) {
                const char* plane = static_cast<const char*>(t->data) + x * t->nb[2];
                // In the file experts are expert_stride apart, which may exceed the slice length,
                // so expert x starts at repacked_offset + x * expert_stride.
                const char* slice = file.data() + e->repacked_offset + uint64_t(x) * e->expert_stride;
                // Must hold before the comparison, which reads this many bytes from both sides.
                ASSERT_EQ(e->bytes_per_expert, t->nb[2]);
                EXPECT_EQ(0, std::memcmp(plane, slice, e->bytes_per_expert)) << t->name << " expert " << x;
            }
        }
    }
}

TEST(MoeFixture, ExpertFilesHoldTheModelsPlanes) {
    // Each of these changes one option against the defaults, so a mismatch points to that option.
    // Each also needs its own folder name below.
    test_models::MoeModelOptions merged, split, gaps;
    merged.merged_gate_up = true;
    split.manifest = ManifestVariant::SplitFamilies;
    gaps.manifest = ManifestVariant::Gaps;
    expect_slices_match_the_model(moe_fixture_dir("tiny"));
    expect_slices_match_the_model(moe_fixture_dir("merged", merged));
    expect_slices_match_the_model(moe_fixture_dir("split", split));
    expect_slices_match_the_model(moe_fixture_dir("gaps", gaps));
}

TEST(MoeFixture, FaultyManifestsAreRefused) {
    struct Case {
        const char* name;
        ManifestVariant variant;
        std::string message;
    };
    // Some of these are only the end of the message, because its beginning contains the path of
    // the fixture's file.
    const Case cases[] = {
        {"overlap", ManifestVariant::Overlap, "invalid expert stride for MoE experts entry 'blk.0.ffn_gate_exps.weight'"},
        {"short", ManifestVariant::ShortFile, "is too small for tensor 'blk.1.ffn_down_exps.weight'"},
        {"duplicate", ManifestVariant::Duplicate, "duplicate tensor in MoE experts manifest"},
        {"kind", ManifestVariant::BadKind, "unsupported MoE experts kind 'other_gguf'"},
        {"layout", ManifestVariant::BadLayout, "MoE experts layout 'layer_major' is not expert-major"},
        {"type", ManifestVariant::BadType, "unknown MoE experts quant type 'q9_x'"},
    };
    for (const Case& c : cases) {
        test_models::MoeModelOptions o;
        o.manifest = c.variant;
        const std::string dir = moe_fixture_dir(c.name, o);
        // Started after the fixture is written and before the model is loaded, so the load's
        // messages are captured.
        moe_test::LogCapture log;
        ModelPtr m(dir + "/moe.gguf", (dir + "/moe-experts").c_str(), 4);
        // A refused manifest fails the whole load: the model is null and the reason is in the log,
        // with no exception reaching the caller.
        EXPECT_EQ(m.model, nullptr) << c.name;
        EXPECT_NE(log.find(c.message), "") << c.name;
    }
}

}  // namespace
