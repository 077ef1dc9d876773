/*
 * Checks how the tokenizer derives its CJK tables from a model file and a vocabulary, and how it
 * then turns text into ids. Before each fixture test a tiny model is loaded and the tokenizer is
 * built from the same file and the vocabulary just loaded, with the log of both steps kept. Most
 * expected ids are looked up by token text in that vocabulary, so they follow the model. The
 * remaining tests cover a model without tokenizer data and the UTF-8 encoder.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "minicpm_lm.h"
#include "test_models/fixture_files.h"
#include "voxcpm2_text_tokenizer.h"

namespace {

// GoogleTest takes ownership of the environment. The variable exists so that registration runs
// before main.
const ::testing::Environment* const cleanup = ::testing::AddGlobalTestEnvironment(new test_models::FixtureCleanup);

class TextTokenizer : public ::testing::Test {
protected:
    void SetUp() override {
        ::testing::internal::CaptureStderr();
        // The model must load first, because the tokenizer is built from its vocabulary.
        ASSERT_TRUE(lm.init(test_models::model_path("tiny"), -1));
        ASSERT_TRUE(tok.build(test_models::model_path("tiny"), lm.vocab));
        log = ::testing::internal::GetCapturedStderr();
    }

    // Scans the whole vocabulary and returns the first match, or -1 when no token has this text.
    int32_t id(const std::string& text) const {
        for (int32_t i = 0; i < lm.n_vocab; ++i) {
            if (text == lm::vocab_get_text(lm.vocab, i)) return i;
        }
        return -1;
    }

    std::vector<int32_t> ids(std::initializer_list<const char*> texts) const {
        std::vector<int32_t> out;
        for (const char* t : texts) out.push_back(id(t));
        return out;
    }

    MiniCPMLM lm;
    VoxCPM2TextTokenizer tok;
    std::string log;
};

TEST_F(TextTokenizer, BuildsTheIdeographTables) {
    EXPECT_TRUE(tok.enabled);
    EXPECT_NE(log.find("VoxCPM2Runtime: text tokenizer enabled (600 tokens, 3 CJK split entries, 1 CJK prefix entries)\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(tok.cjk_split.at(id("你好")), ids({"你", "好"}));
    EXPECT_EQ(tok.cjk_split.at(id("▁▁世界")), ids({"世", "界"}));
    EXPECT_EQ(tok.cjk_split.count(id("中国")), 0u);  // 国 has no token of its own
    EXPECT_EQ(tok.cjk_tokens.count(id("中国")), 1u);
    // An ideograph next to a Latin letter keeps the token out of both tables.
    EXPECT_EQ(tok.cjk_split.count(id("好a")), 0u);
    EXPECT_EQ(tok.cjk_tokens.count(id("好a")), 0u);
    // One marker and one ideograph form a prefix entry, stored as the pair of their ids.
    EXPECT_EQ(tok.cjk_prefix.at(id("▁你")), std::make_pair(id("▁"), id("你")));
}

TEST_F(TextTokenizer, ExpansionLooksAheadWithoutConsuming) {
    struct Case {
        std::vector<int32_t> in, out;
    };
    // A prefix token is split when the next token starts with an ideograph. Before "a" or at the
    // end it stays whole. The token looked at is still expanded in its turn, so "▁你", "你好" gives
    // four ids.
    const Case cases[] = {
        {{}, {}},
        {ids({"你好"}), ids({"你", "好"})},
        {ids({"▁你", "世"}), ids({"▁", "你", "世"})},
        {ids({"▁你", "a"}), ids({"▁你", "a"})},
        {ids({"▁你"}), ids({"▁你"})},
        {ids({"▁你", "你好"}), ids({"▁", "你", "你", "好"})},
        {ids({"好a", "你好"}), ids({"好a", "你", "好"})},
    };
    for (const Case& c : cases) EXPECT_EQ(tok.expand_multichar_cjk_tokens(c.in), c.out);
}

TEST_F(TextTokenizer, TokenizesTextsAndSpecials) {
    std::string error;
    EXPECT_EQ(tok.tokenize(lm.vocab, "你好世界", false, true, error), ids({"▁", "你", "好", "世", "界"}));
    // Empty text gives no ids and no error, so a caller must read error to tell a failure.
    EXPECT_TRUE(tok.tokenize(lm.vocab, "", false, true, error).empty());
    EXPECT_TRUE(error.empty());
    const std::vector<int32_t> with_special = tok.tokenize(lm.vocab, "a<|spk|>", false, true, error);
    ASSERT_FALSE(with_special.empty());
    EXPECT_EQ(with_special.back(), 101);
}

TEST(TextTokenizerDisabled, ModelWithoutTokenizerWarnsAndRefusesText) {
    test_models::BaseModelOptions opts;
    opts.vocab.tokenizer_model = std::nullopt;
    const std::string path = test_models::model_path("no-tokenizer", opts);
    MiniCPMLM lm;
    ASSERT_TRUE(lm.init(path, -1));
    VoxCPM2TextTokenizer tok;
    ::testing::internal::CaptureStderr();
    // A missing tokenizer is no build failure; a null vocabulary is one, as the last check shows.
    EXPECT_TRUE(tok.build(path, lm.vocab));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "VoxCPM2Runtime: BaseLM GGUF has no text tokenizer; generate(text) is disabled\n");
    std::string error;
    EXPECT_TRUE(tok.tokenize(lm.vocab, "hello", false, true, error).empty());
    EXPECT_EQ(error, "text tokenization is unavailable; re-export BaseLM GGUF with tokenizer.json metadata");
    EXPECT_FALSE(tok.build(test_models::model_path("tiny"), nullptr));
}

TEST(TextTokenizerUtf8, EncodesEveryLength) {
    EXPECT_EQ(utf8_from_codepoint(0x41), "A");
    EXPECT_EQ(utf8_from_codepoint(0xE9), "\xC3\xA9");
    EXPECT_EQ(utf8_from_codepoint(0x4F60), "你");
    EXPECT_EQ(utf8_from_codepoint(0x20000), "\xF0\xA0\x80\x80");
    // One past the last Unicode code point, 0x10FFFF, gives an empty string.
    EXPECT_EQ(utf8_from_codepoint(0x110000), "");
}

}  // namespace
