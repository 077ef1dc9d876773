/*
 * Loads small generated models through the public API, decodes tokens on the CPU side of a
 * context, and checks the hidden states, logits, memory positions, return codes and log lines that
 * result. Loaded pairs a model with a context; tests feed it through decode_tokens and read the
 * outputs of the latest decode back from the context. The numeric tests reach one state by two
 * routes and compare them. The refusal tests change one thing in a model file, a batch or the
 * context parameters and expect a null pointer or an error code. A LogCapture has to exist before
 * the call whose lines it should hold.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "lm/lm.h"
#include "lm_test_support.h"
#include "model.h"
#include "test_models/fixture_files.h"

namespace {

using test_models::model_path;

// Registration happens during static initialization, before the tests run. GoogleTest takes
// ownership of the environment, so nothing here may delete it; the variable exists only to make
// the call happen.
const ::testing::Environment* const cleanup = ::testing::AddGlobalTestEnvironment(new test_models::FixtureCleanup);

using lm::test::LogCapture;
using lm::test::decode_tokens;
using lm::test::some_tokens;

// Owns a model and the context made from it for the length of a test. Either pointer can stay null
// after construction, so tests assert on ctx or model before relying on them.
struct Loaded {
    lm::Model* model = nullptr;
    lm::Context* ctx = nullptr;
    // With the default n_ubatch of 16, decodes longer than 16 tokens are processed in several
    // sub-batches; a test that wants one pass raises it. n_batch stays at 64, the limit that the
    // oversized batch of 65 tokens runs into.
    Loaded(const std::string& path, uint32_t n_ctx = 4096, int threads = 4, uint32_t n_ubatch = 16) {
        model = lm::model_load_from_file(path.c_str(), lm::model_default_params());
        if (!model) return;
        lm::ContextParams p = lm::context_default_params();
        p.n_ctx = n_ctx;
        p.n_batch = 64;
        p.n_ubatch = n_ubatch;
        // The tests compare hidden states as well as logits, and both are read from the same
        // context.
        p.embeddings = true;
        p.n_threads = p.n_threads_batch = threads;
        ctx = lm::init_from_model(model, p);
    }
    // The context was made from the model, so it goes first.
    ~Loaded() {
        lm::free(ctx);
        lm::model_free(model);
    }
};

// The tolerance is relative for large values and absolute below 1: with tol 2e-3, an expected 10
// may be off by 0.02 and an expected 0.1 by 0.002. A failed ASSERT leaves only this helper, so the
// calling test carries on.
void expect_close(const float* a, const float* b, size_t n, float tol) {
    for (size_t i = 0; i < n; ++i) ASSERT_NEAR(a[i], b[i], tol * std::max(1.0f, std::fabs(b[i]))) << i;
}

TEST(Model, LoadsTinyModelAndLogsEveryTensorLookupInOrder) {
    // Declared before the model so that the lines of the load itself are captured.
    LogCapture log;
    Loaded m(model_path("tiny"));
    ASSERT_NE(m.model, nullptr);
    ASSERT_NE(m.ctx, nullptr);
    EXPECT_EQ(lm::model_n_embd(m.model), 64);
    EXPECT_EQ(lm::model_n_layer(m.model), 2);
    EXPECT_EQ(lm::model_n_head(m.model), 4);
    EXPECT_EQ(lm::model_n_head_kv(m.model), 2);
    EXPECT_EQ(lm::model_n_ctx_train(m.model), 32768);
    EXPECT_EQ(lm::vocab_n_tokens(lm::model_get_vocab(m.model)), 600);
    std::vector<std::string> loads;
    for (const auto& l : log.lines) {
        // rfind with position 0 can match only at the start of the line, which makes it a prefix
        // test.
        if (l.rfind("create_tensor: loading tensor ", 0) == 0) loads.push_back(l);
    }
    ASSERT_GE(loads.size(), 4u);
    EXPECT_EQ(loads[0], "create_tensor: loading tensor token_embd.weight\n");
    EXPECT_EQ(loads[1], "create_tensor: loading tensor output_norm.weight\n");
    EXPECT_EQ(loads[2], "create_tensor: loading tensor output.weight\n");
    EXPECT_EQ(loads[4], "create_tensor: loading tensor blk.0.attn_norm.weight\n");
    EXPECT_EQ(loads.back(), "create_tensor: loading tensor blk.1.ffn_up.bias\n");
}

// Sub-batches of 16 and single tokens attend in one node per layer; the one batch of 41 attends
// through two products.
TEST(Model, PrefillThenStepEqualsOneBatchedPass) {
    const std::vector<lm::Token> tokens = some_tokens(41);
    Loaded stepwise(model_path("tiny"));
    Loaded batched(model_path("tiny"), 4096, 4, 64);
    // The first 40 tokens take positions 0 to 39, in sub-batches of 16, 16 and 8; the last token
    // then follows alone at position 40.
    ASSERT_EQ(decode_tokens(stepwise.ctx, std::vector<lm::Token>(tokens.begin(), tokens.end() - 1), 0, true), 0);
    ASSERT_EQ(decode_tokens(stepwise.ctx, {tokens.back()}, 40, false), 0);
    ASSERT_EQ(decode_tokens(batched.ctx, tokens, 0, true), 0);
    EXPECT_EQ(lm::memory_seq_pos_max(lm::get_memory(batched.ctx), 0), 40);

    // Index -1 is the last output. The stepwise context's latest decode had a single output, and
    // in the batched one all 41 tokens are outputs, so index 40 is the same token.
    const float* h1 = lm::get_embeddings_ith(stepwise.ctx, -1);
    const float* h2 = lm::get_embeddings_ith(batched.ctx, 40);
    ASSERT_TRUE(h1 && h2);
    expect_close(h1, h2, 64, 2e-3f);
    const float* l1 = lm::get_logits_ith(stepwise.ctx, -1);
    const float* l2 = lm::get_logits_ith(batched.ctx, -1);
    ASSERT_TRUE(l1 && l2);
    expect_close(l1, l2, 600, 2e-3f);
}

TEST(Model, EmbeddingInputEqualsTokenInputScaledBack) {
    Loaded by_token(model_path("tiny"));
    Loaded by_embd(model_path("tiny"));
    const std::vector<lm::Token> tokens = some_tokens(5);
    ASSERT_EQ(decode_tokens(by_token.ctx, tokens, 0, true), 0);

    const tensor::Tensor* table = by_embd.model->tok_embd;
    const tensor::TypeTraits* traits = tensor::get_type_traits(table->type);
    // The width of 64 in place of decode_tokens' 0 gives a batch whose input is written as vectors
    // through embd, not as ids through token.
    lm::Batch b = lm::batch_init(5, 64, 1);
    b.n_tokens = 5;
    for (int i = 0; i < 5; ++i) {
        // Converts one table row to floats whatever type the table is stored in. nb[1] is the byte
        // distance between rows, so the row offset has to be computed on a byte pointer.
        traits->to_float(static_cast<const uint8_t*>(table->data) + size_t(tokens[size_t(i)]) * table->nb[1],
                         b.embd + i * 64, 64);
        // The token path's input is the row times the embedding scale; an embedding input is
        // multiplied by the same scale, so feeding that input divided by it is feeding the row.
        b.pos[i] = i;
        b.n_seq_id[i] = 1;
        // Marking all five as outputs gives get_embeddings five rows of 64 floats, matching the
        // token run.
        b.logits[i] = 1;
    }
    ASSERT_EQ(lm::decode(by_embd.ctx, b), 0);
    lm::batch_free(b);
    expect_close(lm::get_embeddings(by_embd.ctx), lm::get_embeddings(by_token.ctx), 5 * 64, 1e-4f);
}

// Compares bytes, with no tolerance: floating-point addition depends on its order, so the way work
// is divided among threads must not alter the order of any sum. Twenty tokens also cross the
// sub-batch size of 16.
TEST(Model, ThreadCountDoesNotChangeTheBits) {
    Loaded one(model_path("tiny"), 4096, 1);
    Loaded eight(model_path("tiny"), 4096, 8);
    const std::vector<lm::Token> tokens = some_tokens(20);
    ASSERT_EQ(decode_tokens(one.ctx, tokens, 0, true), 0);
    ASSERT_EQ(decode_tokens(eight.ctx, tokens, 0, true), 0);
    EXPECT_EQ(std::memcmp(lm::get_embeddings(one.ctx), lm::get_embeddings(eight.ctx), 20 * 64 * sizeof(float)), 0);
}

TEST(Model, DecodeRefusalsLeaveTheMemoryUnchanged) {
    LogCapture log;
    Loaded m(model_path("tiny"), 32);
    // Fills positions 0 to 9, so the next position a batch may continue from is 10.
    ASSERT_EQ(decode_tokens(m.ctx, some_tokens(10), 0, false), 0);
    lm::Memory* mem = lm::get_memory(m.ctx);
    struct Case {
        const char* name;
        std::vector<lm::Token> tokens;
        lm::Pos p0;
        int32_t code;
    };
    // Code 1 is for a valid batch that does not fit: 30 tokens from position 10 would reach 39
    // with n_ctx 32. The other cases give -1. The 65 tokens would overflow the context too, but
    // the batch limit of 64 decides the code. Position 12 skips 10 and 11, and id 600 is one past
    // the last of the 600 tokens.
    const Case cases[] = {
        {"past n_ctx", some_tokens(30), 10, 1},
        {"oversized batch", some_tokens(65), 0, -1},
        {"gap", some_tokens(2), 12, -1},
        {"negative position", some_tokens(2), -1, -1},
        {"token id outside vocabulary", {600}, 10, -1},
        {"empty batch", {}, 10, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode_tokens(m.ctx, c.tokens, c.p0, false), c.code) << c.name;
        EXPECT_EQ(lm::memory_seq_pos_max(mem, 0), 9) << c.name;
        // A refused decode keeps the memory but leaves no outputs, not even the one from the
        // successful decode before.
        EXPECT_EQ(lm::get_embeddings(m.ctx), nullptr) << c.name;
    }
    // A sequence that holds nothing reports -1.
    EXPECT_EQ(lm::memory_seq_pos_max(mem, 1), -1);
    EXPECT_EQ(lm::get_embeddings_ith(m.ctx, 3), nullptr);
    EXPECT_TRUE(log.contains("get_embeddings_ith: invalid embeddings id 3"));
}

TEST(Model, RewindAndClear) {
    Loaded m(model_path("tiny"));
    const std::vector<lm::Token> tokens = some_tokens(8);
    ASSERT_EQ(decode_tokens(m.ctx, tokens, 0, true), 0);
    // Copied out, because the decodes below replace the context's outputs.
    std::vector<float> first(lm::get_embeddings_ith(m.ctx, 5), lm::get_embeddings_ith(m.ctx, 5) + 64);
    // Decoding from position 5 again discards 5.. and reproduces the same states.
    ASSERT_EQ(decode_tokens(m.ctx, std::vector<lm::Token>(tokens.begin() + 5, tokens.end()), 5, true), 0);
    // The maximum is still 7: the three tokens replaced positions 5 to 7 and were not appended
    // after them.
    EXPECT_EQ(lm::memory_seq_pos_max(lm::get_memory(m.ctx), 0), 7);
    // Outputs are numbered within the latest decode, so position 5 is now output 0. The tolerance
    // is looser than after the clear below, where the identical batch is run again from an empty
    // memory.
    expect_close(lm::get_embeddings_ith(m.ctx, 0), first.data(), 64, 2e-3f);

    lm::memory_clear(lm::get_memory(m.ctx), true);
    EXPECT_EQ(lm::memory_seq_pos_max(lm::get_memory(m.ctx), 0), -1);
    EXPECT_NE(lm::get_embeddings(m.ctx), nullptr);  // outputs survive a clear
    ASSERT_EQ(decode_tokens(m.ctx, tokens, 0, true), 0);
    expect_close(lm::get_embeddings_ith(m.ctx, 5), first.data(), 64, 1e-5f);
}

// The factors apply whenever the file has them, also without a scaling type naming them; the two
// files differ only in that key.
TEST(Model, LongRopeFactorsFollowTheContextLength) {
    // Holds the states of the first pass, the file with the key, for the second pass to compare
    // with; the loop order true, false matters.
    std::vector<std::vector<float>> keyed;
    for (const bool scaling_type_key : {true, false}) {
        SCOPED_TRACE(scaling_type_key);
        test_models::BaseModelOptions opts;
        opts.longrope = true;
        opts.original_context_length = 1024;
        opts.scaling_type_key = scaling_type_key;
        const std::string path = model_path(scaling_type_key ? "longrope" : "longrope-untyped", opts);
        const std::vector<lm::Token> tokens = some_tokens(6);
        std::vector<std::vector<float>> states;
        // Below, exactly at and above the original length of 1024, so the middle value pins which
        // side the boundary belongs to.
        for (uint32_t n_ctx : {512u, 1024u, 2048u}) {
            Loaded m(path, n_ctx);
            ASSERT_NE(m.ctx, nullptr);
            ASSERT_EQ(decode_tokens(m.ctx, tokens, 0, false), 0);
            const float* h = lm::get_embeddings_ith(m.ctx, -1);
            states.emplace_back(h, h + 64);
        }
        EXPECT_EQ(states[0], states[1]);  // short factors up to the original length
        EXPECT_NE(states[1], states[2]);  // long factors beyond it
        if (scaling_type_key) keyed = states;
        // Compares the first pass with itself; the check bites on the second.
        EXPECT_EQ(states, keyed);
    }
}

TEST(Model, VariantsThatLoad) {
    struct Case {
        const char* name;
        test_models::BaseModelOptions opts;
    };
    std::vector<Case> cases;
    for (tensor::Type t : {tensor::Type::F32, tensor::Type::F16, tensor::Type::BF16}) {
        Case c{tensor::type_name(t), {}};
        c.opts.token_embd_type = t;
        cases.push_back(c);
    }
    // From here on each entry starts from the default options and changes one field through
    // cases.back(), so a failure points at that field.
    cases.push_back({"f16 matrices", {}});
    cases.back().opts.matrix_type = tensor::Type::F16;
    cases.push_back({"untied output", {}});
    cases.back().opts.untied_output = true;
    // Decoding takes token ids directly, so a model without a tokenizer must still run.
    cases.push_back({"no tokenizer", {}});
    cases.back().opts.vocab.tokenizer_model = std::nullopt;
    cases.push_back({"llama scale key ignored", {}});
    cases.back().opts.embedding_scale_key = test_models::EmbeddingScaleKey::Llama;
    for (const Case& c : cases) {
        Loaded m(model_path(std::string("variant-") + c.name, c.opts));
        ASSERT_NE(m.ctx, nullptr) << c.name;
        EXPECT_EQ(decode_tokens(m.ctx, some_tokens(3), 0, false), 0) << c.name;
        EXPECT_NE(lm::get_logits(m.ctx), nullptr) << c.name;
    }
}

// Each case spoils one property of an otherwise loadable model, then looks for both the general
// failure line with the path and the specific reason.
TEST(Model, MalformedModelsAreRefusedWithAReason) {
    struct Case {
        const char* name;
        test_models::BaseModelOptions opts;
        const char* reason;
    };
    std::vector<Case> cases;
    cases.push_back({"missing", {}, "missing tensor 'blk.1.attn_k.weight'"});
    cases.back().opts.missing_tensor = "blk.1.attn_k.weight";
    cases.push_back({"shape", {}, "tensor 'blk.0.ffn_down.weight' has wrong shape"});
    cases.back().opts.wrong_shape_tensor = "blk.0.ffn_down.weight";
    cases.push_back({"arch", {}, "unsupported model architecture 'llama'"});
    cases.back().opts.architecture = "llama";
    cases.push_back({"int32 scale", {}, "embedding_scale"});
    cases.back().opts.embedding_scale_key = test_models::EmbeddingScaleKey::Int32;
    cases.push_back({"tokenizer", {}, "unsupported tokenizer model 'bpe'"});
    cases.back().opts.vocab.tokenizer_model = "bpe";
    cases.push_back({"truncated", {}, "cannot read the GGUF file"});
    cases.back().opts.truncated_data = true;
    cases.push_back({"flat table", {}, "tensor 'token_embd.weight' has wrong shape"});
    cases.back().opts.flat_token_embd = true;
    cases.push_back({"no layers", {}, "minicpm.block_count is 0, expected 1..512"});
    cases.back().opts.n_layer = 0;
    // The stored value has to be reported as unsigned: 0xFFFFFFFF reads 4294967295, not -1.
    cases.push_back({"huge original context", {},
                     "minicpm.rope.scaling.original_context_length is 4294967295, expected 1..1048576"});
    cases.back().opts.original_context_length = 0xFFFFFFFF;
    // NaN compares false with both bounds, so a range check that only asks whether the value is
    // too low or too high would let it through.
    cases.push_back({"rope base nan", {}, "minicpm.rope.freq_base is nan, expected 1..1000000000"});
    cases.back().opts.rope_base = NAN;
    cases.push_back({"infinite residual scale", {}, "minicpm.residual_scale is inf, expected 0..100"});
    cases.back().opts.residual_scale = INFINITY;
    for (const Case& c : cases) {
        // A new capture for each case, so that a reason logged for an earlier one cannot satisfy
        // this one.
        LogCapture log;
        const std::string path = model_path(std::string("bad-") + c.name, c.opts);
        EXPECT_EQ(lm::model_load_from_file(path.c_str(), lm::model_default_params()), nullptr) << c.name;
        EXPECT_TRUE(log.contains("model_load_from_file: failed to load model from '" + path + "'")) << c.name;
        EXPECT_TRUE(log.contains(c.reason)) << c.name << ": " << (log.lines.empty() ? "" : log.lines.back());
    }
}

TEST(Model, ContextRefusals) {
    LogCapture log;
    // A model loaded for its vocabulary alone is a valid model, but no context can be made from
    // it.
    lm::ModelParams vocab_only = lm::model_default_params();
    vocab_only.vocab_only = true;
    lm::Model* v = lm::model_load_from_file(model_path("tiny").c_str(), vocab_only);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(lm::init_from_model(v, lm::context_default_params()), nullptr);
    lm::model_free(v);
    EXPECT_EQ(lm::init_from_model(nullptr, lm::context_default_params()), nullptr);

    lm::Model* m = lm::model_load_from_file(model_path("tiny").c_str(), lm::model_default_params());
    lm::ContextParams p = lm::context_default_params();
    // Each refusal starts again from the default parameters, so only the one changed field can be
    // its cause.
    p.n_seq_max = 2;
    EXPECT_EQ(lm::init_from_model(m, p), nullptr);
    p = lm::context_default_params();
    p.n_ctx = 2'000'000;
    EXPECT_EQ(lm::init_from_model(m, p), nullptr);
    p = lm::context_default_params();
    lm::Context* ctx = lm::init_from_model(m, p);
    ASSERT_NE(ctx, nullptr);
    // The default context length comes out as the tiny model's training length, 32768.
    EXPECT_EQ(lm::n_ctx(ctx), 32768u);
    EXPECT_EQ(lm::n_batch(ctx), 2048u);
    lm::free(ctx);
    lm::model_free(m);
}

}  // namespace
