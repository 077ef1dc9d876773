// The slot runtime's construction, log lines and files: window resolution and its fallback, run
// statistics, which ubatches are summarised, teardown lines, the prewarm table, the sweep record,
// parking, and the context's controls.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "context.h"
#include "model.h"
#include "moe_log.h"
#include "moe_runtime_impl.h"
#include "moe_test_support.h"

namespace {

using moe_test::Environment;
using moe_test::LogCapture;
using moe_test::ModelPtr;
using Impl = lm::moe_slot_runtime::impl;

const ::testing::Environment* const cleanup = ::testing::AddGlobalTestEnvironment(new test_models::FixtureCleanup);

std::string tiny() { return test_models::moe_fixture_dir("tiny"); }

// Loads the fixture with its expert directory, a bank of the given number of slots and no layers
// on a GPU. The temporary path string lives until the ModelPtr constructor returns, which covers
// the load. Environment settings that the load reads must be in place before this is built.
struct Streamed {
    ModelPtr model;
    explicit Streamed(int32_t bank) : model(tiny() + "/moe.gguf", (tiny() + "/moe-experts").c_str(), bank, 0) {}
};

// Counts lines, not occurrences: a line holding the text twice adds one.
int count(const LogCapture& log, const std::string& text) {
    int n = 0;
    for (const std::string& l : log.lines) n += l.find(text) != std::string::npos;
    return n;
}

// Packing lets one expert's slices from the three families be read as a single piece, so they must
// touch, share a file and repeat at one common stride.
TEST(RuntimeLines, FamiliesPackOnlyWhenTheirSlicesLieBackToBackInOneFile) {
    struct Case {
        std::vector<uint64_t> offsets, strides;
        std::vector<std::string> files;
        bool packed;
    };
    // In the first case the sorted offsets 0, 4096 and 8192 lie one slice of 4096 bytes apart and
    // fill the stride of 12288. The others break one condition each: an unequal stride, a second
    // file, 512-byte gaps, and a slice that starts 2048 bytes into its neighbour.
    const Case cases[] = {
        {{4096, 0, 8192}, {12288, 12288, 12288}, {"a", "a", "a"}, true},
        {{0, 4096, 8192}, {12288, 12288, 16384}, {"a", "a", "a"}, false},
        {{0, 4096, 8192}, {12288, 12288, 12288}, {"a", "b", "a"}, false},
        {{0, 4608, 9216}, {13824, 13824, 13824}, {"a", "a", "a"}, false},  // gaps
        {{0, 2048, 8192}, {12288, 12288, 12288}, {"a", "a", "a"}, false},  // overlap
    };
    for (const Case& c : cases) {
        std::vector<lm::moe_experts_entry> entries(3);
        Impl::pack p;
        for (size_t i = 0; i < 3; ++i) {
            entries[i].repacked_offset = c.offsets[i];
            entries[i].expert_stride = c.strides[i];
            entries[i].repacked_file = c.files[i];
            entries[i].bytes_per_expert = 4096;
        }
        // Bindings point into entries, which therefore has its full size beforehand and is
        // declared outside the pack's lifetime.
        for (const lm::moe_experts_entry& e : entries) p.bindings.push_back({nullptr, &e, nullptr});
        Impl::finalize_family_pack(p);
        EXPECT_EQ(p.packed, c.packed) << c.offsets[1] << " " << c.strides[2] << " " << c.files[1];
        if (c.packed) {
            EXPECT_EQ(p.base, 0u);
            EXPECT_EQ(p.stride, 12288u);
            // The order lists binding indices by rising offset: binding 1 lies at 0, binding 0 at
            // 4096 and binding 2 at 8192.
            EXPECT_EQ(p.order, (std::vector<size_t>{1, 0, 2}));
        }
    }
}

TEST(RuntimeLines, ConstructionRefusesUnusableBindings) {
    const std::string not_packed =
        "init_from_model: MoE experts layer is not packed; preadv loading requires gate/up/down contiguous per expert";
    // Both variants load as a model; the refusal comes when a context is made, as a null result
    // with the reason in the log.
    for (test_models::ManifestVariant v : {test_models::ManifestVariant::Gaps, test_models::ManifestVariant::SplitFamilies}) {
        test_models::MoeModelOptions o;
        o.manifest = v;
        const std::string dir = test_models::moe_fixture_dir("variant-" + std::to_string(int(v)), o);
        ModelPtr m(dir + "/moe.gguf", (dir + "/moe-experts").c_str(), 4, 0);
        ASSERT_NE(m.model, nullptr);
        LogCapture log;
        EXPECT_EQ(moe_test::new_context(m.model, 4, 1), nullptr);
        EXPECT_TRUE(log.contains(not_packed)) << int(v);
    }
    Streamed s(4);
    // Builds a runtime and drops it at once, returning the exception's text or an empty string on
    // success. Another type of exception would escape and fail the test.
    const auto message = [&s] {
        try {
            lm::moe_slot_runtime rt(*s.model.model);
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    // The model's tensors are altered in place, one fault at a time, and put back before the next
    // attempt.
    lm::LayerWeights& l = s.model.model->layers[1];
    // The bank has 4 slots, so a third dimension of 5 does not fit it.
    l.ffn_gate_exps->ne[2] = 5;
    EXPECT_EQ(message(), "invalid virtual slot tensor 'blk.1.ffn_gate_exps.weight'");
    l.ffn_gate_exps->ne[2] = 4;
    tensor::Tensor* up = std::exchange(l.ffn_up_exps, nullptr);
    EXPECT_EQ(message(), "incomplete MoE slot bindings for layer 1");
    l.ffn_up_exps = up;
    // An empty message confirms that both changes were undone and that they alone caused the
    // refusals.
    EXPECT_EQ(message(), "");
}

// A token uses 2 experts, so 4 rows can need 8 different ones at worst. A window of 2 slots covers
// 1 row, 4 slots cover 2, and 8 slots cover the full 4 without a clamp line.
TEST(RuntimeLines, WindowRowsAreClampedToWhatTheCacheHolds) {
    struct Case {
        const char* window;
        int want_rows;
        const char* clamp;  // the clamp line, or null
    };
    for (const Case& c : {Case{"2", 1, "缓存区只有 2 格，装不下 4 行的最坏并集（8），窗口适用的批宽从 4 夹到 1"},
                          Case{"4", 2, "缓存区只有 4 格，装不下 4 行的最坏并集（8），窗口适用的批宽从 4 夹到 2"},
                          Case{"8", 4, nullptr}}) {
        Environment env{{"LLAMA_MOE_DECODE_WINDOW", c.window}, {"LLAMA_MOE_WINDOW_MAX_ROWS", "4"}};
        Streamed s(8);
        LogCapture log;
        lm::moe_slot_runtime rt(*s.model.model);
        EXPECT_EQ(rt.window_max_rows(), c.want_rows) << c.window;
        EXPECT_EQ(log.contains("夹到"), c.clamp != nullptr) << c.window;
        if (c.clamp) {
            EXPECT_TRUE(log.contains(c.clamp)) << c.window;
        }
    }
}

TEST(RuntimeLines, AFailedWindowBindingFallsBackToTheBank) {
    // The model reserves 16 look-ahead slots per window, the runtime's depth falls back to 8.
    Environment env{{"LLAMA_MOE_DECODE_WINDOW", "2"}, {"LLAMA_MOE_LOOKAHEAD_PREFETCH", "1"},
                    {"LLAMA_MOE_LOOKAHEAD_PREFETCH_DEPTH", "20"}};
    // Built after the environment, because the model's reservation and the runtime's depth are
    // both derived from these settings.
    Streamed s(24);
    ASSERT_NE(s.model.model, nullptr);
    LogCapture log;
    // The slot mismatch does not throw here, unlike an invalid tensor in the bank: the runtime is
    // built, gives up the window and logs the same kind of message as the reason.
    lm::moe_slot_runtime rt(*s.model.model);
    EXPECT_EQ(rt.decode_window(), 0);
    EXPECT_TRUE(log.contains("decode-cache: 绑定失败，回退到共享 bank（窗口关闭）。原因: layer 0 family gate: "
                             "name=blk.0.ffn_gate_exps.weight.dec"));
    EXPECT_TRUE(log.contains(":: invalid virtual slot tensor 'blk.0.ffn_gate_exps.weight.dec'"));
    // Losing the window does not switch prefetching off; the depth stays at its fallback.
    EXPECT_EQ(rt.lookahead_prefetch_depth(), 8);
}

TEST(RuntimeLines, RunsAreRisingExpertsAndZeroCopyWhenTheirSlotsRiseToo) {
    Streamed s(4);
    Impl impl(*s.model.model);
    // Pairs are expert id and slot. Experts 7, 8, 9 go to slots 20, 21, 22, so this is one run of
    // 3 whose target is contiguous too.
    impl.record_runs({{7, 20}, {8, 21}, {9, 22}});
    EXPECT_EQ(impl.run_totals.zerocopy_runs, 1);
    EXPECT_EQ(impl.run_totals.max_run, 3);
    // The experts still form one run, but slot 25 does not follow 20, so its 2 experts count as
    // scattered.
    impl.record_runs({{7, 20}, {8, 25}});
    EXPECT_EQ(impl.run_totals.scatter_runs, 1);
    EXPECT_EQ(impl.run_totals.scatter_experts, 2);
    // Expert 8 is absent, which makes two runs of one. A run of one has no slots to break apart
    // and counts as zero-copy.
    impl.record_runs({{7, 20}, {9, 21}});
    // Totals add up over the three calls: 1 + 1 + 2 runs, 1 + 0 + 2 of them zero-copy, and 3 + 2 +
    // 2 experts.
    EXPECT_EQ(impl.run_totals.runs, 4);
    EXPECT_EQ(impl.run_totals.zerocopy_runs, 3);
    EXPECT_EQ(impl.run_totals.experts, 7);
}

TEST(RuntimeLines, FortyDecodeStepsAreSummarisedAtTheFirstEightAndThe32nd) {
    Environment env{{"LLAMA_MOE_DECODE_WINDOW", "2"}};
    Streamed s(8);
    lm::Context* ctx = moe_test::new_context(s.model.model, 1, 1);
    // Capture starts after the context exists and is read before it is freed, so construction and
    // teardown lines stay out of the counts.
    LogCapture log;
    const std::vector<lm::Token> tokens = moe_test::some_tokens(40);
    for (int i = 0; i < 40; ++i) ASSERT_EQ(moe_test::decode_tokens(ctx, {tokens[size_t(i)]}, i), 0);
    std::vector<int> summarised;
    for (int n = 1; n <= 40; ++n) {
        // The text after the number keeps "#3" from matching the line for #32.
        if (log.contains("[moe-ssd] decode #" + std::to_string(n) + " tok=1 ")) summarised.push_back(n);
    }
    EXPECT_EQ(summarised, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 32}));
    EXPECT_EQ(count(log, "total[decode]: miss="), 5);
    EXPECT_EQ(count(log, "layer l=0 tok=1 "), 2);
    lm::free(ctx);
}

// A runtime that read nothing leaves no totals behind. The inner braces destroy it before the log
// is inspected.
TEST(RuntimeLines, TeardownSummarisesAnUnfinishedUbatchAndWritesTotalsOnlyAfterReads) {
    {
        Streamed s(4);
        LogCapture log;
        { lm::moe_slot_runtime rt(*s.model.model); }
        EXPECT_FALSE(log.contains("total[final]"));
        EXPECT_FALSE(log.contains("merge-scan"));
    }
    Streamed s(4);
    // Held by pointer so that reset can run the destructor while the log is being captured.
    auto impl = std::make_unique<Impl>(*s.model.model);
    impl->window_steps = 10;
    // Ten misses at rank 0 over 10 steps average 1.00. The ten at rank 9 do not show, since the
    // line ends at rank 7.
    impl->miss_by_rank[0] = 10;
    impl->miss_by_rank[9] = 10;
    impl->account_ubatch(0, 1, 2, 2, 1, false, {1, 1, 1000, 1000, 1000, 8192});
    // The totals depend on this count; the first half of the test has it at 0 and sees none.
    impl->reads = 1;
    // One expert in one run gives an average of 1.00 and a zero-copy share of 100%.
    impl->record_runs({{3, 0}});
    // Capturing from here makes lines[0] the first teardown line, the summary of the ubatch that
    // no later one closed.
    LogCapture log;
    impl.reset();
    ASSERT_GE(log.lines.size(), 4u);
    EXPECT_NE(log.lines[0].find("[moe-ssd] decode #1 tok=1 used=2 layers=1 "), std::string::npos) << log.lines[0];
    EXPECT_TRUE(log.contains("miss position (score order, avg over 10 steps): 0:1.00 1:0.00 2:0.00 3:0.00 4:0.00 "
                             "5:0.00 6:0.00 7:0.00 \n"));
    EXPECT_TRUE(log.contains("total[final]: miss=1 "));
    EXPECT_TRUE(log.contains("merge-scan: experts=1 runs=1 avg_run=1.00 max_run=1 zerocopy=100.0% scatter_experts=0 "
                             "syscalls=100.0% of current (avg read = 1.00 experts)"));
}

TEST(RuntimeLines, ThePrefetchShareKeepsItsDepthWhenPrefetchIsSwitchedOffBeforeTeardown) {
    // A value of std::nullopt removes the variable, so a window set outside the test does not leak
    // in.
    Environment env{{"LLAMA_MOE_DECODE_WINDOW", std::nullopt},
                    {"LLAMA_MOE_LOOKAHEAD_PREFETCH", "1"},
                    {"LLAMA_MOE_LOOKAHEAD_PREFETCH_DEPTH", "4"}};
    Streamed s(16);
    auto impl = std::make_unique<Impl>(*s.model.model);
    ASSERT_EQ(impl->prefetch.depth(), 4);
    impl->prefetch.stats.armed = 2;
    impl->prefetch.stats.hits = 6;
    // Six hits are 75.0% of the 2 * 4 = 8 predictions made at depth 4. The depth of 0 set here
    // would leave nothing to divide by, so the earlier depth has to be kept for the line.
    impl->prefetch.set_depth(0);
    LogCapture log;
    impl.reset();
    EXPECT_TRUE(log.contains("[moe-ssd] lookahead-prefetch: armed=2 hits=6 (75.0% of predictions)\n"));
}

TEST(RuntimeLines, ALineIsCutAt767BytesWithoutSplittingACharacter) {
    // Three bytes in UTF-8. The limit of 767 holds 255 whole characters, or 765 bytes; a 256th
    // would end at 768 and is dropped entirely.
    const std::string han = "窗";
    std::string wide;
    for (int i = 0; i < 300; ++i) wide += han;
    const struct {
        std::string text;
        size_t kept;
    } cases[] = {{std::string(767, 'x'), 767}, {std::string(900, 'x'), 767}, {wide, 765}};
    for (const auto& c : cases) {
        LogCapture log;
        lm::moe_log("%s", c.text.c_str());
        ASSERT_EQ(log.lines.size(), 1u);
        // The limit applies to the message alone: the prefix and the newline come on top and
        // survive the cut.
        EXPECT_EQ(log.lines[0], "[moe-ssd] " + c.text.substr(0, c.kept) + "\n") << c.text.size();
    }
}

std::string write_file(const std::string& name, const std::string& text) {
    const std::string path = tiny() + "/" + name;
    // The temporary stream closes at the end of the statement, so the text is on disk when the
    // path is returned. An existing file of that name is replaced.
    std::ofstream(path) << text;
    return path;
}

// Lines holding nothing but a comment do not use up a layer. In the first case layer 0 gets 3, 1,
// 4 and layer 1 gets 5, because the 7 stands behind a comment sign.
TEST(RuntimeLines, ThePrewarmTableGivesEachCountedLineToTheNextLayer) {
    struct Case {
        const char* text;
        const char* window;  // null: windows off
        std::vector<std::vector<int32_t>> want;
        const char* line;
    };
    // In the third case 200 and -1 are dropped as no valid expert ids, x2 is read as 2, and the
    // repeated 2 is kept. The last table is parsed in full although it stays disabled without a
    // window.
    const Case cases[] = {
        {"# comment\n3, 1 4\n  5 # 7\n", "2", {{3, 1, 4}, {5}}, "-> 2 层 / 4 个专家, decode_window=2, enabled=on"},
        {"# only\n\t# comments\n", "2", {{}, {}}, "-> 0 层 / 0 个专家, decode_window=2, enabled=off"},
        {"200 x2 -1 2\n", "2", {{2, 2}, {}}, "-> 1 层 / 2 个专家, decode_window=2, enabled=on"},
        {"1\n", nullptr, {{1}, {}}, "-> 1 层 / 1 个专家, decode_window=0, enabled=off"},
    };
    for (const Case& c : cases) {
        const std::string path = write_file("prewarm.txt", c.text);
        Environment env{{"LLAMA_MOE_PREWARM", path},
                        {"LLAMA_MOE_DECODE_WINDOW", c.window ? std::optional<std::string>(c.window) : std::nullopt}};
        Streamed s(8);
        LogCapture log;
        Impl impl(*s.model.model);
        EXPECT_EQ(impl.prewarm_table, c.want) << c.text;
        EXPECT_TRUE(log.contains(c.line)) << c.text;
        // The warning must appear exactly when the window is off, so the check works in both
        // directions.
        EXPECT_EQ(log.contains("prewarm: 窗口未开（LLAMA_MOE_DECODE_WINDOW=0），预热不会生效"), c.window == nullptr);
    }
}

// Three tokens in one ubatch give the P lines, and the two single-token decodes give the L lines,
// one per layer of the two-layer fixture.
TEST(RuntimeLines, TheSweepRecordHasALinePerLayerAndStep) {
    const std::string path = tiny() + "/sweep.txt";
    {
        Environment env{{"LLAMA_MOE_SWEEP", path}, {"LLAMA_MOE_LOOKAHEAD_PREFETCH", "1"},
                        {"LLAMA_MOE_LOOKAHEAD_PREFETCH_DEPTH", "2"}};
        Streamed s(12);
        lm::Context* ctx = moe_test::new_context(s.model.model, 4, 1);
        const std::vector<lm::Token> tokens = moe_test::some_tokens(5);
        ASSERT_EQ(moe_test::decode_tokens(ctx, {tokens.begin(), tokens.begin() + 3}, 0), 0);
        ASSERT_EQ(moe_test::decode_tokens(ctx, {tokens[3]}, 3), 0);
        ASSERT_EQ(moe_test::decode_tokens(ctx, {tokens[4]}, 4), 0);
        // Freeing the context ends the runtime before the file is opened for reading, so the
        // record is complete by then.
        lm::free(ctx);
    }
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // Layer 0 has no prediction and its list stays empty; layer 1 has two, matching the prefetch
    // depth of 2. One digit per id is enough with 8 experts.
    const std::regex want(
        "# layer real_experts \\| predicted_experts\\(desc\\)\n"
        "P0 E:\\d,\\d\nP1 E:\\d,\\d\n"
        "L0 E:\\d,\\d P:\nL1 E:\\d,\\d P:\\d,\\d\n"
        "L0 E:\\d,\\d P:\nL1 E:\\d,\\d P:\\d,\\d\n");
    // regex_match has to cover the whole text, so an extra or missing line fails.
    EXPECT_TRUE(std::regex_match(text.str(), want)) << text.str();
}

TEST(RuntimeLines, ParkingHappensOnceUntilTheNextUbatchUnlessSwitchedOff) {
    Streamed s(8);
    lm::Context* ctx = moe_test::new_context(s.model.model, 4, 1);
    const std::vector<lm::Token> tokens = moe_test::some_tokens(3);
    // Both values switch parking off. The context was built earlier, so the switch is looked up
    // when parking is requested.
    for (const char* off : {"0", "0x"}) {
        Environment env{{"LLAMA_MOE_PARK_WINDOW", off}};
        LogCapture log;
        lm::moe_park_expert_memory(ctx);
        EXPECT_FALSE(log.contains("park expert memory")) << off;
    }
    Environment env{{"LLAMA_MOE_PARK_WINDOW", std::nullopt}};
    LogCapture log;
    lm::moe_park_expert_memory(ctx);
    // The second request finds the memory already parked and logs nothing.
    lm::moe_park_expert_memory(ctx);
    ASSERT_EQ(moe_test::decode_tokens(ctx, tokens, 0), 0);
    // The first decode unparked the memory, so this one adds no further unpark line.
    ASSERT_EQ(moe_test::decode_tokens(ctx, {tokens[0]}, 3), 0);
    // Zero buffers, as the model was loaded with no GPU layers; the line is still written.
    EXPECT_EQ(count(log, "[moe-ssd] park expert memory: 0 metal buffer(s)"), 1);
    EXPECT_EQ(count(log, "[moe-ssd] unparked expert memory"), 1);
    lm::free(ctx);
}

TEST(RuntimeLines, TheProbeLineOfAStreamedContextGivesTheRuntimesWork) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string dir = tiny();
    // The library log is silenced, yet the probe line must still reach stderr. The bank starts
    // empty, so the first decode has to load experts, and both miss and uniq must be above zero.
    EXPECT_EXIT(
        {
            setenv("LLAMA_FW_PROBE", "1", 1);
            lm::log_set([](lm::LogLevel, const char*, void*) {}, nullptr);
            ModelPtr m(dir + "/moe.gguf", (dir + "/moe-experts").c_str(), 8, 0);
            lm::Context* ctx = moe_test::new_context(m.model, 4, 1);
            std::_Exit(moe_test::decode_tokens(ctx, moe_test::some_tokens(2), 0) == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0),
        "\\[fw\\] ctx=T gtype=0 rows=2 ms=[0-9.]+ moe=[0-9.]+ readids=[0-9.]+ install=[0-9.]+ writeids=[0-9.]+ "
        "miss=[1-9][0-9]* mib=[0-9.]+ uniq=[1-9][0-9]*\n");
}

TEST(RuntimeLines, TheContextClampsThePrefetchDepth) {
    Environment env{{"LLAMA_MOE_LOOKAHEAD_PREFETCH", std::nullopt}};
    Streamed s(40);
    lm::Context* ctx = moe_test::new_context(s.model.model, 4, 1);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(lm::get_moe_lookahead_prefetch_depth(ctx), 0);
    // Raised from 0 at run time, the request for 40 ends at 16 although the bank has 40 slots. A
    // negative depth becomes 0, which is prefetching off.
    lm::set_moe_lookahead_prefetch_depth(ctx, 40);
    EXPECT_EQ(lm::get_moe_lookahead_prefetch_depth(ctx), 16);
    lm::set_moe_lookahead_prefetch_depth(ctx, -5);
    EXPECT_EQ(lm::get_moe_lookahead_prefetch_depth(ctx), 0);
    lm::free(ctx);
}

}  // namespace
