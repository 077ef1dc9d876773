// The interface additions: experts-per-token control, the runtime controls without a runtime, the
// per-micro-batch probe, token-embedding rows and the input-embedding switch.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "model.h"
#include "moe_test_support.h"
#include "tensor/types.h"

namespace {

using moe_test::LogCapture;
using moe_test::ModelPtr;

// Registered during static initialisation, before main runs. GoogleTest owns the object from then
// on and calls its TearDown after the last test.
const ::testing::Environment* const cleanup = ::testing::AddGlobalTestEnvironment(new test_models::FixtureCleanup);

std::string tiny_moe() { return test_models::moe_fixture_dir("tiny") + "/moe.gguf"; }

// Row t of the model's token table as floats, read directly from the tensor.
std::vector<float> table_row(const lm::Model* model, lm::Token t) {
    // Steps by the row's byte stride and converts through the type's own routine, so a quantised
    // table works too. With 68-byte rows, token 3 starts at byte 204. The token is not
    // range-checked here, so callers pass ids inside the table.
    const tensor::Tensor* table = model->tok_embd;
    std::vector<float> row(size_t(table->ne[0]));
    tensor::get_type_traits(table->type)->to_float(static_cast<const uint8_t*>(table->data) + size_t(t) * table->nb[1],
                                                   row.data(), table->ne[0]);
    return row;
}

TEST(MoeInterface, ExpertsPerTokenClampToTheModel) {
    ModelPtr m(tiny_moe());
    ASSERT_NE(m.model, nullptr);
    lm::Context* ctx = moe_test::new_context(m.model, 4, 1);
    ASSERT_NE(ctx, nullptr);
    // A null warning means that no clamping line may appear.
    struct Case {
        int32_t set;
        int32_t used;
        const char* warning;
    };
    // The model uses 2 experts per token. More than that is clamped with a warning, while 0 and
    // negative values select the model's own count silently.
    const Case cases[] = {
        {12, 2, "set_n_expert_used: n_expert_used 12 > hparams max 2; clamping"},
        {1, 1, nullptr},
        {0, 2, nullptr},
        {-1, 2, nullptr},
    };
    for (const Case& c : cases) {
        LogCapture log;
        lm::set_n_expert_used(ctx, c.set);
        EXPECT_EQ(lm::n_expert_used(ctx), c.used) << c.set;
        // The line that mentions clamping has to be the very line that carries the full text, or
        // there must be none.
        EXPECT_EQ(log.find("clamping"), c.warning ? log.find(c.warning) : "") << c.set;
        if (c.warning) {
            // Needed because the comparison above also holds when both searches come back empty.
            EXPECT_NE(log.find(c.warning), "");
        }
    }
    // The last case left 2 experts in use, and 0 asks for the same 2.
    LogCapture log;
    lm::set_n_expert_used(ctx, 0);
    EXPECT_TRUE(log.lines.empty()) << "setting the current value again logs nothing";
    lm::free(ctx);
}

TEST(MoeInterface, RuntimeControlsAreHarmlessWithoutARuntime) {
    ModelPtr m(tiny_moe());
    ASSERT_NE(m.model, nullptr);
    lm::Context* ctx = moe_test::new_context(m.model, 4, 1);
    ASSERT_NE(ctx, nullptr);
    // The cast gives both list elements one type, without which the braced list cannot be deduced.
    // The real context goes first, then null, through the same calls.
    for (lm::Context* c : {ctx, static_cast<lm::Context*>(nullptr)}) {
        lm::set_moe_lookahead_prefetch_depth(c, 40);
        // The requested 40 is not remembered: without a runtime the depth reads as 0.
        EXPECT_EQ(lm::get_moe_lookahead_prefetch_depth(c), 0);
        lm::moe_park_expert_memory(c);
        lm::moe_prewarm_experts(c);
        lm::set_n_expert_used(c, 1);
    }
    EXPECT_EQ(lm::n_expert_used(nullptr), 0);
    // The context must still decode after the calls above, now with one expert per token.
    EXPECT_EQ(moe_test::decode_tokens(ctx, moe_test::some_tokens(3), 0), 0);
    lm::free(ctx);
}

TEST(MoeInterface, TokenEmbeddingRowsAreTheTablesRowsUpToTheFirstBadToken) {
    ModelPtr m(tiny_moe());
    ASSERT_NE(m.model, nullptr);
    const int32_t n_embd = lm::model_n_embd(m.model);
    const int32_t n_vocab = lm::model_n_rows(m.model);
    // Index 3 holds n_vocab, the first id past the table; n_vocab - 1 just before it is the last
    // valid one. The 7 behind it is valid but comes after the stop.
    const std::vector<lm::Token> tokens = {5, 0, int32_t(n_vocab - 1), n_vocab, 7};
    // The filler -7 marks floats that were not written.
    std::vector<float> out(tokens.size() * size_t(n_embd), -7.0f);
    LogCapture log;
    EXPECT_EQ(lm::model_token_embd(m.model, tokens.data(), 5, out.data()), -1);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "llama_model_token_embd: token " + std::to_string(n_vocab) + " 越界（n_vocab = " +
                                std::to_string(n_vocab) + "）\n");
    // The three rows before the bad token are delivered although the call returns -1, and they
    // match the table bit for bit.
    for (size_t i = 0; i < 3; ++i) {
        const std::vector<float> want = table_row(m.model, tokens[i]);
        EXPECT_EQ(0, std::memcmp(want.data(), out.data() + i * size_t(n_embd), want.size() * sizeof(float))) << i;
    }
    EXPECT_EQ(out[3 * size_t(n_embd)], -7.0f);
    EXPECT_EQ(lm::model_token_embd(m.model, tokens.data(), 3, out.data()), 0);
    // A negative count, a null model, a null output and a negative token are each refused with the
    // same -1.
    EXPECT_EQ(lm::model_token_embd(m.model, tokens.data(), -1, out.data()), -1);
    EXPECT_EQ(lm::model_token_embd(nullptr, tokens.data(), 1, out.data()), -1);
    EXPECT_EQ(lm::model_token_embd(m.model, tokens.data(), 1, nullptr), -1);
    const lm::Token negative = -1;
    EXPECT_EQ(lm::model_token_embd(m.model, &negative, 1, out.data()), -1);
}

TEST(MoeInterface, TokenEmbeddingDebugLinesFollowThePresenceOfTheSwitch) {
    ModelPtr m(tiny_moe());
    ASSERT_NE(m.model, nullptr);
    const lm::Token token = 3;
    std::vector<float> out(size_t(lm::model_n_embd(m.model)));
    // Being set is what counts, so "0" and the empty string both switch the lines on. The null
    // entry comes last and leaves the variable unset for later tests.
    for (const char* value : {"0", "", static_cast<const char*>(nullptr)}) {
        value ? setenv("ZV_TOKEN_EMBD_DEBUG", value, 1) : unsetenv("ZV_TOKEN_EMBD_DEBUG");
        LogCapture log;
        EXPECT_EQ(lm::model_token_embd(m.model, &token, 1, out.data()), 0);
        ASSERT_EQ(log.lines.size(), value ? 2u : 0u);
        if (!value) continue;
        // A q8_0 block packs 32 values into 34 bytes, so a row of 64 values takes two blocks, or
        // 68 bytes.
        EXPECT_EQ(log.lines[0], "llama_model_token_embd: type=q8_0 ne=[64,600] nb=[34,68]\n");
        // rfind from position 0 is a prefix test; the address that follows 0x differs from run to
        // run.
        EXPECT_EQ(log.lines[1].rfind("llama_model_token_embd: type=q8_0 ne=[64,600] nb=[34,68] view_offs=0 data=0x", 0),
                  0u);
        EXPECT_NE(log.lines[1].find(" n_vocab=600\n"), std::string::npos);
    }
}

// Switches read once per process run in processes of their own.
class MoeInterfaceProcess : public ::testing::Test {
protected:
    // The threadsafe style runs the test binary anew for the child, so a switch that is read once
    // is read after the child's setenv, and the parent's environment stays untouched.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(MoeInterfaceProcess, ProbePrintsOneLinePerMicroBatchFailedOnesToo) {
    const std::string path = tiny_moe();
    // Six tokens in micro-batches of at most 4 give one line with 4 rows and one with 2. _Exit
    // ends the child without running destructors, so nothing is freed there.
    EXPECT_EXIT(
        {
            setenv("LLAMA_FW_PROBE", "1", 1);
            ModelPtr m(path);
            lm::Context* ctx = moe_test::new_context(m.model, 4, 1);
            moe_test::decode_tokens(ctx, moe_test::some_tokens(6), 0);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0),
        "\\[fw\\] ctx=D gtype=0 rows=4 ms=[0-9]+\\.[0-9]{3}\n\\[fw\\] ctx=D gtype=0 rows=2 ms=[0-9]+\\.[0-9]{3}\n");
    // An integer type on the router of layer 1 makes the compute fail. The child exits with 0 just
    // when decode returned -3, and the probe line for its 3 rows must still be there.
    EXPECT_EXIT(
        {
            setenv("LLAMA_FW_PROBE", "1", 1);
            ModelPtr m(path);
            lm::Context* ctx = moe_test::new_context(m.model, 4, 1);
            m.model->layers[1].ffn_gate_inp->type = tensor::Type::I32;
            const int32_t code = moe_test::decode_tokens(ctx, moe_test::some_tokens(3), 0);
            std::_Exit(code == -3 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "\\[fw\\] ctx=D gtype=0 rows=3 ms=");
    // Here "0" means off. The library log is silenced because the pattern covers the whole of
    // stderr, so one stray line would fail it; "done" proves that the child got past the decode.
    EXPECT_EXIT(
        {
            setenv("LLAMA_FW_PROBE", "0", 1);
            lm::log_set([](lm::LogLevel, const char*, void*) {}, nullptr);
            ModelPtr m(path);
            lm::Context* ctx = moe_test::new_context(m.model, 4, 1);
            moe_test::decode_tokens(ctx, moe_test::some_tokens(3), 0);
            std::fputs("done\n", stderr);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "^done\n$");
}

TEST_F(MoeInterfaceProcess, DumpedInputEmbeddingsReplaceTheHiddenStates) {
    const std::string path = tiny_moe();
    // Five tokens in micro-batches of 2 split into 2, 2 and 1, so the rows must also come back in
    // token order across the splits. The verdict travels in the exit code, since a failed
    // expectation inside the child would not reach the parent.
    EXPECT_EXIT(
        {
            setenv("ZV_DUMP_INP_EMBD", "1", 1);
            ModelPtr m(path);
            lm::Context* ctx = moe_test::new_context(m.model, 2, 1, true);
            const std::vector<lm::Token> tokens = moe_test::some_tokens(5);
            bool same = moe_test::decode_tokens(ctx, tokens, 0) == 0;
            for (int i = 0; same && i < 5; ++i) {
                const std::vector<float> row = table_row(m.model, tokens[size_t(i)]);
                same = std::memcmp(lm::get_embeddings_ith(ctx, i), row.data(), row.size() * sizeof(float)) == 0;
            }
            std::_Exit(same ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
