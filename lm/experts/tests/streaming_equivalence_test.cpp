// Streamed experts give the same logits, bit for bit, as the same model fully resident: a prompt
// prefilled with several ubatch sizes and ten decode steps, in every configuration of the table,
// each in a process of its own (the runtime reads some switches once per process).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "model.h"
#include "moe_test_support.h"
#include "test_models/host_offload_device.h"

namespace {

using moe_test::ModelPtr;
using test_models::moe_fixture_dir;

const ::testing::Environment* const cleanup = ::testing::AddGlobalTestEnvironment(new test_models::FixtureCleanup);

constexpr int kPrompt = 9;
constexpr int kSteps = 10;

// Logits of every prompt token and of each decode step, or empty when a decode fails.
std::vector<float> trace(lm::Model* model, uint32_t n_ubatch, bool park) {
    lm::Context* ctx = moe_test::new_context(model, n_ubatch, 2);
    if (!ctx) return {};
    const size_t n_rows = size_t(lm::model_n_rows(model));
    const std::vector<lm::Token> tokens = moe_test::some_tokens(kPrompt + kSteps);
    std::vector<float> out;
    // Without a slot runtime this does nothing, so the resident and the streamed model can share
    // this function.
    lm::moe_prewarm_experts(ctx);
    bool ok = moe_test::decode_tokens(ctx, {tokens.begin(), tokens.begin() + kPrompt}, 0) == 0;
    // One row of logits for each of the 9 prompt tokens, not just for the last.
    if (ok) out.assign(lm::get_logits(ctx), lm::get_logits(ctx) + kPrompt * n_rows);
    for (int step = 0; ok && step < kSteps; ++step) {
        // Parking comes right before each decode, so every step has to work from parked memory.
        if (park) lm::moe_park_expert_memory(ctx);
        ok = moe_test::decode_tokens(ctx, {tokens[size_t(kPrompt + step)]}, kPrompt + step) == 0;
        if (ok) out.insert(out.end(), lm::get_logits(ctx), lm::get_logits(ctx) + n_rows);
    }
    // A second prefill after decoding: the look-ahead may still be reading when it starts.
    constexpr int kAgain = 4;
    // Reuses the first four tokens at positions 19 to 22, after the 9 of the prompt and the 10
    // steps. A complete trace is thus 9 + 10 + 4 = 23 rows.
    ok = ok && moe_test::decode_tokens(ctx, {tokens.begin(), tokens.begin() + kAgain}, kPrompt + kSteps) == 0;
    if (ok) out.insert(out.end(), lm::get_logits(ctx), lm::get_logits(ctx) + kAgain * n_rows);
    lm::free(ctx);
    return ok ? out : std::vector<float>{};
}

// Bytes of the distinct memory behind a model's routed expert tensors.
size_t expert_bytes(const lm::Model& m) {
    // A view counts as the tensor it looks into and the set drops repeats, so memory shared by
    // several layers is added once.
    std::set<const tensor::Tensor*> roots;
    for (const lm::LayerWeights& l : m.layers) {
        for (const tensor::Tensor* t : {l.ffn_gate_exps, l.ffn_up_exps, l.ffn_down_exps, l.ffn_gate_up_exps}) {
            // A layer need not have all four tensors, so null ones are skipped.
            if (t) roots.insert(t->view_src ? t->view_src : t);
        }
    }
    size_t total = 0;
    for (const tensor::Tensor* t : roots) total += tensor::nbytes(t);
    return total;
}

// The table fills this by position: a new field belongs at the end with a default, or the existing
// rows change meaning.
struct Row {
    const char* name;
    int32_t bank;
    std::vector<uint32_t> ubatches;
    std::vector<std::pair<const char*, const char*>> env;
    bool device = false;  // the test offload device, with parking between decode steps
    bool stripped = false;
    bool prewarm = false;  // a prewarm table beside the model
    bool merged = false;   // the fixture with one gate-up tensor per layer
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its raw
// bytes.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// Exit status: 0 equal in every run, 1 different logits, 2 a failed decode or load.
int compare(const Row& row, const std::string& dir) {
    // Set before either model loads and never restored, because the process ends with the
    // comparison.
    for (const auto& [name, value] : row.env) setenv(name, value, 1);
    if (row.prewarm) {
        const std::string table = dir + "/prewarm.txt";
        // Mixes commas, tabs, a full comment line and a trailing comment, so the table's parsing
        // is exercised as well.
        std::ofstream(table) << "# experts per layer\n0 1, 2\n\t5 3 # the rest is comment 7\n";
        setenv("LLAMA_MOE_PREWARM", table.c_str(), 1);
    }
    // Registered before the models load, so that the streamed one can have its layers placed on
    // it.
    if (row.device) test_models::register_host_offload_device();
    ModelPtr resident(dir + "/moe.gguf", nullptr, 0, 0);
    ModelPtr streamed(dir + (row.stripped ? "/moe-stripped.gguf" : "/moe.gguf"), (dir + "/moe-experts").c_str(),
                      row.bank, row.device ? -1 : 0);
    if (!resident.model || !streamed.model) return 2;
    for (uint32_t n_ubatch : row.ubatches) {
        const std::vector<float> want = trace(resident.model, n_ubatch, false);
        const std::vector<float> got = trace(streamed.model, n_ubatch, row.device);
        // An empty trace means a failed decode. One on the streamed side shows as a size mismatch,
        // so it is reported as 2 and not as different logits.
        if (want.empty() || got.size() != want.size()) return 2;
        // Compares bits, not values: 0.0 against -0.0 counts as a difference.
        if (std::memcmp(want.data(), got.data(), want.size() * sizeof(float)) != 0) return 1;
    }
    return 0;
}

// The 9 prompt tokens split into nine ubatches of 1, into 4 + 4 + 1, or into 8 + 1.
const std::vector<uint32_t> kAllUbatches = {1, 4, 8};

// Banks smaller than the 8 experts run with ubatch 1 only: a token needs 2 experts, but 4 tokens
// may need all 8, which a smaller bank refuses. The table must stay below kAllUbatches, as it
// copies that vector during static initialization.
const Row kRows[] = {
    {"bank k", 2, {1}, {}},
    {"bank 2k", 4, {1}, {}},
    {"bank n_expert", 8, kAllUbatches, {}},
    {"windows", 8, kAllUbatches, {{"LLAMA_MOE_DECODE_WINDOW", "2"}}},
    {"window wider than the bank", 2, {1}, {{"LLAMA_MOE_DECODE_WINDOW", "6"}}},
    {"layer windows", 8, kAllUbatches, {{"LLAMA_MOE_DECODE_WINDOW", "2"}, {"LLAMA_MOE_LAYER_WINDOWS", "1:5"}}},
    {"window rows 2", 8, kAllUbatches, {{"LLAMA_MOE_DECODE_WINDOW", "4"}, {"LLAMA_MOE_WINDOW_MAX_ROWS", "2"}}},
    {"matmul split", 8, kAllUbatches, {{"LLAMA_MOE_DECODE_WINDOW", "3"}, {"LLAMA_MOE_MATMUL_SPLIT", "1"}}},
    {"matmul split asked of merged gate and up",
     8,
     kAllUbatches,
     {{"LLAMA_MOE_DECODE_WINDOW", "3"}, {"LLAMA_MOE_MATMUL_SPLIT", "1"}},
     false,
     false,
     false,
     true},
    {"one read thread", 8, kAllUbatches, {{"LLAMA_MOE_IO_THREADS", "1"}}},
    {"four read threads", 8, kAllUbatches, {{"LLAMA_MOE_IO_THREADS", "4"}}},
    {"page cache auto", 8, kAllUbatches, {{"LLAMA_MOE_F_NOCACHE", "auto"}, {"LLAMA_MOE_DECODE_WINDOW", "2"}}},
    {"page cache bypassed", 8, kAllUbatches, {{"LLAMA_MOE_F_NOCACHE", "1"}}},
    {"prefetch", 12, kAllUbatches, {{"LLAMA_MOE_LOOKAHEAD_PREFETCH", "1"}, {"LLAMA_MOE_LOOKAHEAD_PREFETCH_DEPTH", "2"}}},
    {"prefetch into windows",
     12,
     kAllUbatches,
     {{"LLAMA_MOE_LOOKAHEAD_PREFETCH", "1"}, {"LLAMA_MOE_LOOKAHEAD_PREFETCH_DEPTH", "2"}, {"LLAMA_MOE_DECODE_WINDOW", "2"}}},
    {"slow prefetch before a prefill",
     12,
     kAllUbatches,
     {{"LLAMA_MOE_LOOKAHEAD_PREFETCH", "1"}, {"LLAMA_MOE_LOOKAHEAD_PREFETCH_DEPTH", "2"}, {"LLAMA_MOE_READ_DELAY_US", "3000"}}},
    {"prewarm table", 8, kAllUbatches, {{"LLAMA_MOE_DECODE_WINDOW", "3"}}, false, false, true},
    {"parked between steps", 8, kAllUbatches, {{"LLAMA_MOE_DECODE_WINDOW", "2"}}, true},
    {"stripped on the device", 4, {1}, {}, true, true},
};

class StreamingEquivalence : public ::testing::TestWithParam<Row> {
protected:
    // The threadsafe style runs the test binary again for the child instead of only forking, so
    // the child starts with fresh static state.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_P(StreamingEquivalence, StreamedLogitsEqualResidentOnes) {
    const Row& row = GetParam();
    test_models::MoeModelOptions merged;
    merged.merged_gate_up = true;
    const std::string dir = row.merged ? moe_fixture_dir("merged", merged) : moe_fixture_dir("tiny");
    // The child passes the result of compare out as its exit status, and _Exit leaves without
    // running exit handlers or static destructors. The test body up to here runs in the child too,
    // so dir exists on both sides.
    EXPECT_EXIT(
        {
            lm::log_set([](lm::LogLevel, const char*, void*) {}, nullptr);
            std::_Exit(compare(row, dir));
        },
        ::testing::ExitedWithCode(0), "")
        << row.name;
}

// GoogleTest accepts only letters, digits and underscores in these names and wants them unique, so
// two rows must not differ by punctuation or spacing alone. "bank 2k" becomes "Bank2k" and "one
// read thread" becomes "OneReadThread".
std::string row_name(const ::testing::TestParamInfo<Row>& info) {
    std::string name;
    bool upper = true;
    for (const char c : std::string(info.param.name)) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
            upper = true;
            continue;
        }
        name += upper ? char(std::toupper(static_cast<unsigned char>(c))) : c;
        upper = false;
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Table, StreamingEquivalence, ::testing::ValuesIn(kRows), row_name);

TEST(StreamingEquivalenceAlone, ABankOfKHoldsAQuarterOfTheExperts) {
    const std::string dir = moe_fixture_dir("tiny");
    ModelPtr resident(dir + "/moe.gguf", nullptr, 0, 0);
    ModelPtr streamed(dir + "/moe.gguf", (dir + "/moe-experts").c_str(), 2, 0);
    ASSERT_NE(resident.model, nullptr);
    ASSERT_NE(streamed.model, nullptr);
    // Two slots against eight experts. Multiplying the smaller side avoids the rounding of a
    // division.
    EXPECT_LE(expert_bytes(*streamed.model) * 4, expert_bytes(*resident.model));
}

// The control for the table: with reads skipped the comparison has to notice. Only status 1
// passes, so a decode or load that fails outright, status 2, does not count.
TEST(StreamingEquivalenceAlone, SkippedReadsChangeTheLogits) {
    // Set again because this test does not use the fixture whose SetUp does it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string dir = moe_fixture_dir("tiny");
    const Row row{"skip", 8, {4}, {{"LLAMA_MOE_SKIP_READ", "1"}}};
    EXPECT_EXIT(
        {
            lm::log_set([](lm::LogLevel, const char*, void*) {}, nullptr);
            std::_Exit(compare(row, dir));
        },
        ::testing::ExitedWithCode(1), "");
}

}  // namespace
