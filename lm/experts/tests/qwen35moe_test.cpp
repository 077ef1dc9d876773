// The mixture-of-experts architecture on the tiny fixture: decoding agrees however it is batched and
// threaded, a merged gate_up equals separate gate and up, and bad tensors are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model.h"
#include "moe_test_support.h"

namespace {

using moe_test::ModelPtr;
using test_models::moe_fixture_dir;

const ::testing::Environment* const cleanup = ::testing::AddGlobalTestEnvironment(new test_models::FixtureCleanup);

// Eleven is no multiple of 4 or 8, so those micro-batch sizes end on a partial one: 4 + 4 + 3 and
// 8 + 3.
constexpr int kTokens = 11;

// Logits of every token of one decode of kTokens, or of a prefill of all but the last and a step.
std::vector<float> logits(lm::Model* model, uint32_t n_ubatch, int threads, bool stepped) {
    // A context of its own per call means decoding starts from an empty memory at position 0.
    lm::Context* ctx = moe_test::new_context(model, n_ubatch, threads);
    // EXPECT with an explicit return, because ASSERT can be used only in functions that return
    // void.
    EXPECT_NE(ctx, nullptr);
    if (!ctx) return {};
    const std::vector<lm::Token> tokens = moe_test::some_tokens(kTokens);
    const int n_rows = lm::model_n_rows(model);
    std::vector<float> out;
    if (stepped) {
        EXPECT_EQ(moe_test::decode_tokens(ctx, {tokens.begin(), tokens.end() - 1}, 0), 0);
        // The prefill's 10 rows are copied out before the step, because get_logits afterwards
        // gives the step's single row.
        const float* all = lm::get_logits(ctx);
        out.assign(all, all + size_t(kTokens - 1) * n_rows);
        EXPECT_EQ(moe_test::decode_tokens(ctx, {tokens.back()}, kTokens - 1), 0);
    } else {
        EXPECT_EQ(moe_test::decode_tokens(ctx, tokens, 0), 0);
    }
    const float* rows = lm::get_logits(ctx);
    // Both paths end with 11 rows: 10 + 1 when stepped, 11 at once otherwise. Callers can
    // therefore compare the vectors directly.
    out.insert(out.end(), rows, rows + size_t(stepped ? 1 : kTokens) * n_rows);
    lm::free(ctx);
    return out;
}

TEST(Qwen35Moe, DecodingAgreesAcrossUbatchSizesThreadsAndSteps) {
    ModelPtr m(moe_fixture_dir("tiny") + "/moe.gguf");
    ASSERT_NE(m.model, nullptr);
    const std::vector<float> reference = logits(m.model, 8, 8, false);
    ASSERT_EQ(reference.size(), size_t(kTokens) * lm::model_n_rows(m.model));
    struct Run {
        uint32_t n_ubatch;
        int threads;
        bool stepped;
    };
    // The stepped run with micro-batches of 4 splits its prefill into 4 + 4 + 2 and then decodes
    // one token at position 10.
    for (const Run& r : {Run{1, 1, false}, Run{4, 8, false}, Run{8, 1, false}, Run{4, 1, true}, Run{8, 8, true}}) {
        const std::vector<float> got = logits(m.model, r.n_ubatch, r.threads, r.stepped);
        ASSERT_EQ(got.size(), reference.size());
        // Compared bit for bit, with no tolerance: neither the split nor the number of threads may
        // change even the rounding.
        EXPECT_EQ(0, std::memcmp(got.data(), reference.data(), got.size() * sizeof(float)))
            << "n_ubatch " << r.n_ubatch << ", " << r.threads << " threads" << (r.stepped ? ", stepped" : "");
    }
}

// The comparison rests on both fixtures holding the same weights, with the options differing only
// in how gate and up are stored.
TEST(Qwen35Moe, MergedGateUpEqualsSeparateGateAndUp) {
    test_models::MoeModelOptions merged;
    merged.merged_gate_up = true;
    ModelPtr a(moe_fixture_dir("tiny") + "/moe.gguf");
    ModelPtr b(moe_fixture_dir("merged", merged) + "/moe.gguf");
    ASSERT_NE(a.model, nullptr);
    ASSERT_NE(b.model, nullptr);
    const std::vector<float> separate = logits(a.model, 4, 4, false);
    const std::vector<float> together = logits(b.model, 4, 4, false);
    ASSERT_EQ(separate.size(), together.size());
    EXPECT_EQ(0, std::memcmp(separate.data(), together.data(), separate.size() * sizeof(float)));
}

TEST(Qwen35Moe, FewerExpertsPerTokenChangeTheResult) {
    ModelPtr m(moe_fixture_dir("tiny") + "/moe.gguf");
    ASSERT_NE(m.model, nullptr);
    const std::vector<float> two = logits(m.model, 4, 4, false);
    lm::Context* ctx = moe_test::new_context(m.model, 4, 4);
    ASSERT_NE(ctx, nullptr);
    // Changed on a finished context, so the count has to take effect at the next decode without
    // building a new one.
    lm::set_n_expert_used(ctx, 1);
    EXPECT_EQ(lm::n_expert_used(ctx), 1);
    ASSERT_EQ(moe_test::decode_tokens(ctx, moe_test::some_tokens(kTokens), 0), 0);
    // A single differing byte is enough. The context decoded the same 11 tokens, so its logits are
    // as long as the stored ones.
    EXPECT_NE(0, std::memcmp(lm::get_logits(ctx), two.data(), two.size() * sizeof(float)));
    lm::free(ctx);
}

// An expert id beyond the experts fails the compute: decode says -3 and keeps the memory it had.
TEST(Qwen35Moe, AFailedComputeLeavesTheMemoryAsItWas) {
    ModelPtr m(moe_fixture_dir("tiny") + "/moe.gguf");
    ASSERT_NE(m.model, nullptr);
    const std::vector<float> reference = logits(m.model, 4, 4, false);
    lm::Context* ctx = moe_test::new_context(m.model, 4, 4);
    ASSERT_NE(ctx, nullptr);
    const std::vector<lm::Token> tokens = moe_test::some_tokens(kTokens);
    // Positions 0 to 5 are filled first; the remaining five tokens start at 6.
    ASSERT_EQ(moe_test::decode_tokens(ctx, {tokens.begin(), tokens.begin() + 6}, 0), 0);
    // A reference into the model itself, so the change reaches the existing context and has to be
    // undone before the retry.
    int64_t& experts = m.model->layers[1].ffn_down_exps->ne[2];
    // With the size at 1 only expert 0 is valid. A token picks two different experts, so at least
    // one id is out of range and the failure does not depend on the weights.
    experts = 1;
    moe_test::LogCapture log;
    EXPECT_EQ(moe_test::decode_tokens(ctx, {tokens.begin() + 6, tokens.end()}, 6), -3);
    EXPECT_NE(log.find("decode: graph compute failed"), "");
    // 8 is the fixture's real number of experts.
    experts = 8;
    // The highest position is still 5, so the failed tokens left no trace and can be decoded again
    // at position 6.
    EXPECT_EQ(lm::memory_seq_pos_max(lm::get_memory(ctx), 0), 5);
    // After a failure there are no logits to read, not even those of the earlier successful
    // decode.
    EXPECT_EQ(lm::get_logits(ctx), nullptr);
    ASSERT_EQ(moe_test::decode_tokens(ctx, {tokens.begin() + 6, tokens.end()}, 6), 0);
    // The retry yields 5 rows, compared with the last 5 of the undisturbed run. That run split its
    // tokens differently, so the test also leans on results not depending on the split.
    const size_t rows = size_t(kTokens - 6) * lm::model_n_rows(m.model);
    EXPECT_EQ(0, std::memcmp(lm::get_logits(ctx), reference.data() + reference.size() - rows, rows * sizeof(float)));
    lm::free(ctx);
}

TEST(Qwen35Moe, RefusesBadTensorsWithTheirNames) {
    struct Case {
        const char* name;
        test_models::MoeModelOptions options;
        std::string reason;
    };
    // An expert tensor may come from the GGUF or from the separate experts, so its message names
    // both places. The router has the plain message for a missing tensor.
    test_models::MoeModelOptions missing_down, missing_router, wrong_shape;
    missing_down.missing_tensor = "blk.1.ffn_down_exps.weight";
    missing_router.missing_tensor = "blk.0.ffn_gate_inp.weight";
    wrong_shape.wrong_shape_tensor = "blk.0.ffn_up_exps.weight";
    const Case cases[] = {
        {"no-down", missing_down, "routed tensor 'blk.1.ffn_down_exps.weight' is in neither the GGUF nor the MoE experts"},
        {"no-router", missing_router, "missing tensor 'blk.0.ffn_gate_inp.weight'"},
        {"wrong-shape", wrong_shape,
         "tensor 'blk.0.ffn_up_exps.weight' has wrong shape; expected [64, 32, 8], got [64, 32, 9]"},
    };
    for (const Case& c : cases) {
        moe_test::LogCapture log;
        ModelPtr m(moe_fixture_dir(c.name, c.options) + "/moe.gguf");
        // A refused load leaves the pointer null, and the ModelPtr destructor passes that null on
        // to model_free.
        EXPECT_EQ(m.model, nullptr) << c.name;
        EXPECT_NE(log.find(c.reason), "") << c.name;
    }
}

}  // namespace
