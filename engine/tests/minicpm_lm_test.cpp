/*
 * Loads small GGUF fixtures and checks the base language model and the token embedding table
 * against sizes, log lines and states. The model tests follow one order: init, prefill of a block
 * of embeddings at position 0, optional single steps at the next position, then a cache clear
 * before the positions are used again. The table tests compare a row with a separate read of the
 * same tensor, then feed in files the table must refuse.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "minicpm_lm.h"
#include "tensor/gguf.h"
#include "test_models/fixture_files.h"
#include "token_embedding_table.h"

namespace {

using test_models::model_path;

const ::testing::Environment* const cleanup = ::testing::AddGlobalTestEnvironment(new test_models::FixtureCleanup);

// Gives repeatable pseudo-random inputs without a generator. The values lie in -0.1 to 0.099: for
// i = 1, 7919 % 200 is 119, which becomes 0.019. Rows of 64 repeat after 25 tokens, since 25 * 64
// is a multiple of 200.
std::vector<float> embeddings(int n_tokens, int n_embd) {
    std::vector<float> e(size_t(n_tokens) * size_t(n_embd));
    for (size_t i = 0; i < e.size(); ++i) e[i] = float((i * 7919) % 200) / 1000.0f - 0.1f;
    return e;
}

TEST(MiniCPMLM, InitLogsTheShapeAndMissingFilesFail) {
    MiniCPMLM lm;
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(lm.init(model_path("tiny"), -1));
    std::string err = ::testing::internal::GetCapturedStderr();
    // The head width is derived: 64 values over 4 heads give 16.
    EXPECT_NE(err.find("MiniCPMLM: n_embd=64, n_layer=2, n_head=4, n_kv_head=2, head_dim=16\n"), std::string::npos);
    EXPECT_NE(err.find("MiniCPMLM: initialized successfully\n"), std::string::npos);
    EXPECT_EQ(lm.n_vocab, 600);
    EXPECT_EQ(lm.cparams.n_ctx, 32768u);
    EXPECT_EQ(lm.cparams.n_batch, 1024u);

    MiniCPMLM missing;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(missing.init("/nonexistent/base.gguf", 0));
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Failed to load model from /nonexistent/base.gguf\n"), std::string::npos);
    EXPECT_EQ(missing.model, nullptr);
}

// The first two calls run before init, so the context is null as well as the data; the expected
// "(nil)" is how glibc prints a null pointer. The last call has a loaded model and real data,
// which leaves the zero token count as the only reason to refuse.
TEST(MiniCPMLM, PrefillArgumentsAreChecked) {
    MiniCPMLM lm;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(lm.prefill(nullptr, 3, 0));
    EXPECT_FALSE(lm.decode_step(nullptr, 0));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("prefill: invalid args (ctx=(nil), embd=(nil), n_tokens=3)\n"), std::string::npos);
    EXPECT_NE(err.find("decode_step: invalid args\n"), std::string::npos);
    ASSERT_TRUE(lm.init(model_path("tiny"), -1));
    const std::vector<float> e = embeddings(1, 64);
    EXPECT_FALSE(lm.prefill(e.data(), 0, 0));
}

TEST(MiniCPMLM, BatchIsReusedAndHiddenStatesFollowTheLastDecode) {
    MiniCPMLM lm;
    ASSERT_TRUE(lm.init(model_path("tiny"), -1));
    const std::vector<float> e = embeddings(500, 64);
    ASSERT_TRUE(lm.prefill(e.data(), 500, 0));
    EXPECT_EQ(lm.batch_capacity, 500);
    lm.clear_kv_cache();
    ASSERT_TRUE(lm.prefill(e.data(), 300, 0));
    // The batch built for 500 tokens also serves 300, so the capacity stays at its high mark while
    // the hidden states below shrink to the 300 tokens just decoded.
    EXPECT_EQ(lm.batch_capacity, 500);
    EXPECT_EQ(lm.get_all_hidden().size(), 300u * 64u);
    EXPECT_EQ(lm.get_kv_cache_size(), 300);

    const std::vector<float> last = lm.get_last_hidden();
    ASSERT_EQ(last.size(), 64u);
    const std::vector<float> all = lm.get_all_hidden();
    EXPECT_TRUE(std::equal(last.begin(), last.end(), all.end() - 64));

    // Positions 0 to 299 are taken by the prefill, so 300 is the next free one. After the step the
    // hidden states hold this one token, not 301.
    ASSERT_TRUE(lm.decode_step(e.data(), 300));
    EXPECT_EQ(lm.get_kv_cache_size(), 301);
    EXPECT_EQ(lm.get_all_hidden().size(), 64u);
    EXPECT_EQ(lm.get_logits().size(), 600u);

    lm.clear_kv_cache();
    EXPECT_TRUE(lm.get_all_hidden().empty());
    EXPECT_EQ(lm.get_kv_cache_size(), 0);
}

// With n_batch at 1024, 1100 tokens go through as 1024 and then 76. Outputs and cache must count
// both parts, and the first 1024 hidden states must equal, bit for bit, those of a prefill that
// needed no split.
TEST(MiniCPMLM, LongPrefillIsSplitAtConsecutivePositions) {
    MiniCPMLM whole, head;
    ASSERT_TRUE(whole.init(model_path("tiny"), -1));
    ASSERT_TRUE(head.init(model_path("tiny"), -1));
    const std::vector<float> e = embeddings(1100, 64);
    ASSERT_TRUE(whole.prefill(e.data(), 1100, 0));
    EXPECT_EQ(whole.n_outputs, 1100);
    EXPECT_EQ(whole.get_kv_cache_size(), 1100);
    const std::vector<float> all = whole.get_all_hidden();
    ASSERT_EQ(all.size(), 1100u * 64u);
    ASSERT_TRUE(head.prefill(e.data(), 1024, 0));
    const std::vector<float> first = head.get_all_hidden();
    for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(all[i], first[i]) << i;
}

TEST(TokenEmbeddingTable, ReadsQ8_0RowsAndChecksIds) {
    VoxCPM2TokenEmbeddingTable table;
    ASSERT_TRUE(table.load(model_path("tiny")));
    EXPECT_EQ(table.n_embd, 64);
    EXPECT_EQ(table.n_vocab, 600);
    EXPECT_EQ(table.type, tensor::Type::Q8_0);
    // Q8_0 packs 32 values into 34 bytes, a 2-byte scale and 32 one-byte values, so a row of 64
    // takes 2 * 34 = 68.
    EXPECT_EQ(table.row_size, 68u);

    tensor::Context* meta = nullptr;
    tensor::GgufContext* gguf = tensor::gguf_init_from_file(model_path("tiny").c_str(), {false, &meta});
    ASSERT_NE(gguf, nullptr);
    const tensor::Tensor* t = tensor::get_tensor(meta, "token_embd.weight");
    std::vector<float> expect(64), row;
    // Converts the last valid row straight from the file's tensor, with nb[1] as the byte distance
    // between rows. A wrong row stride in the table would show most clearly at this far end.
    tensor::get_type_traits(t->type)->to_float(static_cast<const uint8_t*>(t->data) + 599 * t->nb[1], expect.data(),
                                                64);
    ASSERT_TRUE(table.embedding_for_token(599, row));
    EXPECT_EQ(row, expect);
    tensor::gguf_free(gguf);
    tensor::free(meta);

    // The ids just outside either end of 0 to 599.
    for (int id : {-1, 600}) {
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(table.embedding_for_token(id, row));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "VoxCPM2TokenEmbeddingTable: token id " + std::to_string(id) + " out of range [0, 600)\n");
    }
}

// One table object goes through three failing loads, so a refusal must also leave it fit for the
// next attempt. A lookup after the first failure reports the table as not loaded instead of
// reading a row.
TEST(TokenEmbeddingTable, RefusesFilesWithoutAUsableTable) {
    test_models::BaseModelOptions no_table;
    no_table.missing_tensor = "token_embd.weight";
    const std::string missing = model_path("no-table", no_table);
    VoxCPM2TokenEmbeddingTable table;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(table.load(missing));
    std::vector<float> row;
    EXPECT_FALSE(table.embedding_for_token(0, row));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "VoxCPM2TokenEmbeddingTable: token_embd.weight not found in " + missing +
                  "\nVoxCPM2TokenEmbeddingTable: table is not loaded\n");

    test_models::BaseModelOptions flat;
    flat.flat_token_embd = true;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(table.load(model_path("flat-table", flat)));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "VoxCPM2TokenEmbeddingTable: invalid token_embd.weight metadata\n");

    // A table of a type without a conversion to F32.
    tensor::GgufContext* gguf = tensor::gguf_init_empty();
    tensor::Context* ctx = tensor::init({1 << 16, nullptr, false});
    tensor::Tensor* ids = tensor::set_name(tensor::new_tensor_2d(ctx, tensor::Type::I32, 8, 4), "token_embd.weight");
    tensor::gguf_add_tensor(gguf, ids);
    const std::string path = (test_models::fixture_dir() / "i32-table.gguf").string();
    ASSERT_TRUE(tensor::gguf_write_to_file(gguf, path.c_str(), false));
    tensor::gguf_free(gguf);
    tensor::free(ctx);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(table.load(path));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "VoxCPM2TokenEmbeddingTable: unsupported token embedding type i32\n");
    // A refused load leaves neither the path nor the type of the rejected file behind.
    EXPECT_TRUE(table.path.empty());
    EXPECT_EQ(table.type, tensor::Type::COUNT);
}

}  // namespace
