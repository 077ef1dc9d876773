/*
 * Checks tokenization and vocabulary loading against a fixture vocabulary written into an
 * in-memory GGUF context. fixture_gguf writes the keys, load_vocab turns them into an lm::Vocab,
 * and run_tokenize calls the public tokenizer on it. Most tests share the one vocabulary from
 * fixture_vocab; those that need different settings overwrite keys in their own GGUF context,
 * which has to happen before the load. Expected tokens are mostly given as texts and resolved to
 * ids by unique_id, so the tests do not depend on the fixture's numbering.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "lm/lm.h"
#include "tensor/gguf.h"
#include "test_models/vocab_fixture.h"
#include "vocab.h"

namespace {

using lm::Token;
using GgufPtr = std::unique_ptr<tensor::GgufContext, decltype(&tensor::gguf_free)>;

// Library log lines of the test's scope.
class LogCapture {
public:
    // The library holds a pointer to this object until the destructor clears the callback, so the
    // object must stay where it is. Clearing does not bring back an earlier callback, so captures
    // must not be nested.
    LogCapture() { lm::log_set(&LogCapture::record, this); }
    ~LogCapture() { lm::log_set(nullptr, nullptr); }
    const std::string& text() const { return text_; }

private:
    // Static, because the library takes a plain function and hands the object back through user.
    // The lines are joined into one string, so tests search for parts of it.
    static void record(lm::LogLevel, const char* text, void* user) { static_cast<LogCapture*>(user)->text_ += text; }
    std::string text_;
};

// The pointer carries gguf_free as its deleter, so the context is released wherever a test ends.
GgufPtr fixture_gguf(const test_models::VocabFixtureOptions& options = {}) {
    GgufPtr gguf(tensor::gguf_init_empty(), &tensor::gguf_free);
    test_models::write_fixture_vocab(gguf.get(), options);
    return gguf;
}

// n_rows stands for the row count of the embedding table, which the token list has to match. The
// check is an EXPECT because GoogleTest's ASSERT macros cannot be used in a function that returns
// a value; after a failed load the test is marked as failed but goes on with whatever the
// vocabulary holds.
lm::Vocab load_vocab(const tensor::GgufContext* gguf, int64_t n_rows = test_models::FIXTURE_VOCAB_SIZE) {
    lm::Vocab vocab;
    std::string error;
    EXPECT_TRUE(lm::vocab_load(vocab, gguf, n_rows, error)) << error;
    return vocab;
}

// Loaded on first use and then shared, hence const. The GGUF context is a temporary that is freed
// when the initializer ends, while the vocabulary lives to the end of the program, so loading must
// leave nothing in it that points into the context.
const lm::Vocab& fixture_vocab() {
    static const lm::Vocab vocab = load_vocab(fixture_gguf().get());
    return vocab;
}

// The id of a text the fixture holds exactly once, so expectations do not depend on the duplicate rule.
Token unique_id(const lm::Vocab& vocab, const std::string& text) {
    Token found = lm::TOKEN_NULL;
    // The scan does not stop at the first match, since a second one has to be reported.
    for (size_t id = 0; id < vocab.tokens.size(); ++id) {
        if (vocab.tokens[id].text != text) continue;
        EXPECT_EQ(found, lm::TOKEN_NULL) << "'" << text << "' is not unique in the fixture";
        found = Token(id);
    }
    EXPECT_NE(found, lm::TOKEN_NULL) << "'" << text << "' is not in the fixture";
    return found;
}

std::vector<Token> run_tokenize(const lm::Vocab& vocab, const std::string& text, bool add_special,
                                bool parse_special) {
    // Room for one token per byte of text, and eight more for BOS, EOS and the inserted space
    // mark. The mark alone can take three tokens when the vocabulary has to spell it in bytes.
    std::vector<Token> tokens(text.size() + 8);
    const int32_t n = lm::tokenize(&vocab, text.data(), int32_t(text.size()), tokens.data(), int32_t(tokens.size()),
                                   add_special, parse_special);
    EXPECT_GE(n, 0);
    // A negative result has already failed the check above; the clamp keeps it from becoming a
    // huge size.
    tokens.resize(size_t(std::max(n, 0)));
    return tokens;
}

// Makes failures readable: a single token 101 prints as [ 101:'<|spk|>' ]. An id without a text
// shows as ?.
std::string describe(const lm::Vocab& vocab, const std::vector<Token>& tokens) {
    std::string text = "[";
    for (Token token : tokens) {
        const char* piece = lm::vocab_get_text(&vocab, token);
        text += " " + std::to_string(token) + ":'" + (piece ? piece : "?") + "'";
    }
    return text + " ]";
}

// A std::string and not a literal, so that the cases can write M + "hello". The mark is three
// bytes long in UTF-8.
const std::string M = "\xE2\x96\x81";  // the space mark

// text is a std::string so that it can carry a NUL byte. The pieces are token texts, which the
// test turns into ids.
struct TokenizeCase {
    const char* name;
    std::string text;
    bool parse_special;
    std::vector<std::string> pieces;
};

// Each row pins one rule of the tokenizer. Ordinary text gets a mark in front, and so does the
// text after a special token: in "hello <|end|> hello" the second part has the inserted mark and
// the one from its own space, hence M + M before "hello". Control tokens are recognised only with
// parse_special; user-defined ones are recognised either way.
std::vector<TokenizeCase> tokenize_cases() {
    using namespace std::string_literals;
    // In "xyx" the pairs xy and yx overlap and tie, so the left one wins and x is left over. In
    // "你好a", 好a is a token too, but 你好 merges first and the 好a candidate must then be dropped as
    // stale. Byte 0xE4 announces a three-byte character and takes the following a with it, so a
    // comes out as <0x61> although it has its own token. That literal is split because a would
    // otherwise be read as another hex digit; the s suffix keeps the text after the NUL.
    return {
        {"space mark at the start", "a", true, {M, "a"}},
        {"spaces become marks", "a b", true, {M, "a", M + "b"}},
        {"merges chain to the whole word", "hello", true, {M + "hello"}},
        {"best score merges first", "hell", true, {M, "he", "ll"}},
        {"ties merge leftmost", "xyx", true, {M, "xy", "x"}},
        {"ties merge leftmost, mirrored", "yxy", true, {M, "yx", "y"}},
        {"character outside the vocabulary", "q!", true, {M, "q", "<0x21>"}},
        {"four-byte emoji", "\xF0\x9F\x98\x80", true, {M, "<0xF0>", "<0x9F>", "<0x98>", "<0x80>"}},
        {"lone continuation byte", "\x80", true, {M, "<0x80>"}},
        {"lead byte swallows the next byte", "\xE4" "a", true, {M, "<0xE4>", "<0x61>"}},
        {"lead byte at the end", "a\xF0", true, {M, "a", "<0xF0>"}},
        {"embedded NUL", "a\0b"s, true, {M, "a", "<0x00>", "b"}},
        {"control token with parse_special", "<|spk|>hello", true, {"<|spk|>", M + "hello"}},
        {"control token as text without it", "<|spk|>", false,
         {M, "<0x3C>", "<0x7C>", "s", "p", "k", "<0x7C>", "<0x3E>"}},
        {"unknown token text with parse_special", "<unk>", true, {"<unk>"}},
        {"longest special first, then left to right", "<|sep|><|sep|><|sep|>", true,
         {"<|sep|><|sep|>", "<|sep|>"}},
        {"whitespace kept around specials", "hello <|end|> hello", true,
         {M + "hello", M, "<|end|>", M + M, "hello"}},
        {"mark after every special", "<|spk|>a<|end|>b", true, {"<|spk|>", M, "a", "<|end|>", M + "b"}},
        {"user-defined without parse_special", "a<br>b", false, {M, "a", "<br>", M + "b"}},
        {"user-defined with parse_special", "<br>", true, {"<br>"}},
        {"CJK pair beats mark + ideograph", "你好", true, {M, "你好"}},
        {"mark + ideograph", "你", true, {M + "你"}},
        {"pair whose second ideograph is missing", "中国", true, {M, "中国"}},
        {"missing ideograph alone", "国", true, {M, "<0xE5>", "<0x9B>", "<0xBD>"}},
        {"ideograph + Latin letter", "好a", true, {M, "好a"}},
        {"higher pair leaves a stale one", "你好a", true, {M, "你好", "a"}},
        {"two marks + two ideographs after a special", "<|sep|> 世界", true, {"<|sep|>", M + M + "世界"}},
    };
}

TEST(Tokenizer, FixtureCases) {
    const lm::Vocab& vocab = fixture_vocab();
    for (const TokenizeCase& c : tokenize_cases()) {
        std::vector<Token> expected;
        // A piece that is absent or stored twice fails inside unique_id, which tells a bad table
        // row from a wrong tokenization.
        for (const std::string& piece : c.pieces) expected.push_back(unique_id(vocab, piece));
        // add_special is false, so BOS and EOS do not appear in the expected pieces.
        const std::vector<Token> actual = run_tokenize(vocab, c.text, false, c.parse_special);
        EXPECT_EQ(actual, expected) << c.name << "\n  actual   " << describe(vocab, actual) << "\n  expected "
                                    << describe(vocab, expected);
    }
}

TEST(Tokenizer, DuplicateTextTakesTheHighestIdAndItsScore) {
    const lm::Vocab& vocab = fixture_vocab();
    const Token mark = unique_id(vocab, M);
    // "ab" is the text stored under two ids, so unique_id cannot be used for it and the fixture's
    // constant names the expected one.
    EXPECT_EQ(run_tokenize(vocab, "ab", false, true), (std::vector<Token>{mark, test_models::FIXTURE_DUPLICATE_HIGH}));
    // The low id scores above "bc" and the high one below it: only the high one's score lets "bc" merge first.
    const std::vector<Token> abc = run_tokenize(vocab, "abc", false, true);
    // ab and bc compete for the same b. Had the low id's score been used, ab would have merged
    // first and left c.
    EXPECT_EQ(abc, (std::vector<Token>{mark, unique_id(vocab, "a"), unique_id(vocab, "bc")})) << describe(vocab, abc);
}

// On success the result is the number of tokens written; when the room is too small it is minus
// the number needed, and the buffer is left alone.
TEST(Tokenizer, CountConvention) {
    const lm::Vocab& vocab = fixture_vocab();
    // The six are the mark, he and ll, then the mark, xy and x.
    const std::string text = "hell xyx";  // 6 tokens
    // -7 is not a token id, so any slot that gets written shows.
    std::vector<Token> tokens(8, -7);
    EXPECT_EQ(lm::tokenize(&vocab, text.data(), int32_t(text.size()), tokens.data(), 5, false, true), -6);
    EXPECT_EQ(tokens, std::vector<Token>(8, -7)) << "nothing is written when the room is short";
    // With no buffer and no room the call serves to ask for the size.
    EXPECT_EQ(lm::tokenize(&vocab, text.data(), int32_t(text.size()), nullptr, 0, false, true), -6);
    // Room for exactly six is enough, and the slot behind it must stay untouched.
    EXPECT_EQ(lm::tokenize(&vocab, text.data(), int32_t(text.size()), tokens.data(), 6, false, true), 6);
    EXPECT_EQ(tokens[6], -7);
}

TEST(Tokenizer, EmptyTextAndSpecialTokens) {
    const lm::Vocab& vocab = fixture_vocab();
    Token token = -7;
    // Empty text gives no tokens at all: no space mark is put in front of nothing.
    EXPECT_EQ(lm::tokenize(&vocab, "", 0, &token, 1, false, true), 0);
    // A null text is accepted with length 0; with length 3 it is refused, as a later test checks.
    EXPECT_EQ(lm::tokenize(&vocab, nullptr, 0, nullptr, 0, false, true), 0);
    EXPECT_EQ(run_tokenize(vocab, "", true, true), std::vector<Token>{test_models::FIXTURE_BOS});
    EXPECT_EQ(run_tokenize(vocab, "a", true, false),
              (std::vector<Token>{test_models::FIXTURE_BOS, unique_id(vocab, M), unique_id(vocab, "a")}));

    GgufPtr gguf = fixture_gguf();
    // Overwrites the flags the fixture has written, before the vocabulary is loaded from them.
    tensor::gguf_set_val_bool(gguf.get(), "tokenizer.ggml.add_bos_token", false);
    tensor::gguf_set_val_bool(gguf.get(), "tokenizer.ggml.add_eos_token", true);
    const lm::Vocab eos_only = load_vocab(gguf.get());
    EXPECT_FALSE(lm::vocab_get_add_bos(&eos_only));
    EXPECT_TRUE(lm::vocab_get_add_eos(&eos_only));
    // Ids looked up in the shared vocabulary are valid here as well, since only the two flags
    // differ, not the token list.
    EXPECT_EQ(run_tokenize(eos_only, "a", true, false),
              (std::vector<Token>{unique_id(vocab, M), unique_id(vocab, "a"), test_models::FIXTURE_EOS}));
    // The caller's add_special comes before the vocabulary's flag: without it no EOS is added.
    EXPECT_EQ(run_tokenize(eos_only, "a", false, false),
              (std::vector<Token>{unique_id(vocab, M), unique_id(vocab, "a")}));
}

TEST(Tokenizer, NoSpacePrefixWhenTheVocabularySaysSo) {
    GgufPtr gguf = fixture_gguf();
    tensor::gguf_set_val_bool(gguf.get(), "tokenizer.ggml.add_space_prefix", false);
    const lm::Vocab vocab = load_vocab(gguf.get());
    // No mark follows the special token either, so "hell" splits straight into he and ll.
    EXPECT_EQ(run_tokenize(vocab, "<|spk|>hell", false, true),
              (std::vector<Token>{101, unique_id(vocab, "he"), unique_id(vocab, "ll")}));
}

// INT32_MIN keeps refusals apart from the negative counts that mean too little room. Each block
// has its own capture, so a line from one refusal cannot satisfy the next check.
TEST(Tokenizer, RefusalsReturnInt32MinWithALine) {
    const lm::Vocab& vocab = fixture_vocab();
    Token token = 0;
    {
        LogCapture log;
        EXPECT_EQ(lm::tokenize(&vocab, "a", -1, &token, 1, false, true), INT32_MIN);
        EXPECT_NE(log.text().find("tokenize"), std::string::npos) << log.text();
    }
    {
        LogCapture log;
        EXPECT_EQ(lm::tokenize(&vocab, nullptr, 3, &token, 1, false, true), INT32_MIN);
        EXPECT_FALSE(log.text().empty());
    }
    {
        LogCapture log;
        // A default-constructed vocabulary has no tokenizer, which is refused even though the text
        // and buffer are fine.
        const lm::Vocab none;
        EXPECT_EQ(lm::tokenize(&none, "a", 1, &token, 1, false, true), INT32_MIN);
        EXPECT_NE(log.text().find("no tokenizer"), std::string::npos) << log.text();
    }
}

// Random byte strings salted with special texts and multi-byte characters: any result is a count of valid ids.
TEST(Tokenizer, RandomBytesNeverCrash) {
    const lm::Vocab& vocab = fixture_vocab();
    // Some pieces are multi-byte characters cut short, so a lead byte often meets unrelated bytes
    // or the end of the text.
    const std::vector<std::string> salt = {"<|sep|>", "<|spk|>", "<br>", "<unk>", "你好", "\xF0\x9F", " ", "\xE2\x96"};
    // The fixed seed makes each run produce the same strings, so a failure can be repeated.
    std::mt19937 rng(1234);
    for (int iteration = 0; iteration < 3000; ++iteration) {
        std::string text;
        const size_t length = rng() % 48;
        while (text.size() < length) {
            // About one step in five adds a whole salt piece, and the rest add one random byte.
            // The last piece may carry the text past length.
            if (rng() % 5 == 0) {
                text += salt[rng() % salt.size()];
            } else {
                text.push_back(char(rng() & 0xFF));
            }
        }
        // Halves and thirds of the iteration number together reach all four flag combinations:
        // iterations 0 to 3 give both flags, neither, parse_special alone and add_special alone.
        const bool parse_special = iteration % 2 == 0;
        const std::vector<Token> tokens = run_tokenize(vocab, text, iteration % 3 == 0, parse_special);
        for (Token token : tokens) ASSERT_TRUE(token >= 0 && token < lm::vocab_n_tokens(&vocab)) << token;
    }
}

TEST(Tokenizer, LargeInput) {
    const lm::Vocab& vocab = fixture_vocab();
    std::string text;
    while (text.size() < 100 * 1024) text += "hello world <|sep|> 你好中国 xyx\xF0\x9F\x98\x80 ";
    // The first call only asks for the size; the second, with a buffer, must arrive at the same
    // count.
    const int32_t needed = lm::tokenize(&vocab, text.data(), int32_t(text.size()), nullptr, 0, false, true);
    ASSERT_LT(needed, 0);
    EXPECT_EQ(int32_t(run_tokenize(vocab, text, false, true).size()), -needed);
}

// --- vocabulary loading --------------------------------------------------------------------------

TEST(Vocab, FixtureQueries) {
    const lm::Vocab& vocab = fixture_vocab();
    EXPECT_EQ(lm::vocab_type(&vocab), lm::VocabType::SPM);
    EXPECT_EQ(lm::vocab_n_tokens(&vocab), test_models::FIXTURE_VOCAB_SIZE);
    EXPECT_EQ(lm::vocab_bos(&vocab), test_models::FIXTURE_BOS);
    EXPECT_EQ(lm::vocab_eos(&vocab), test_models::FIXTURE_EOS);
    EXPECT_TRUE(lm::vocab_get_add_bos(&vocab));
    EXPECT_FALSE(lm::vocab_get_add_eos(&vocab));
    // The byte tokens have consecutive ids in byte order, so the byte's value is the offset from
    // the first.
    EXPECT_STREQ(lm::vocab_get_text(&vocab, test_models::FIXTURE_FIRST_BYTE + 0xAB), "<0xAB>");
    // Ids just outside either end of the valid range give a null pointer and no piece of text.
    EXPECT_EQ(lm::vocab_get_text(&vocab, -1), nullptr);
    EXPECT_EQ(lm::vocab_get_text(&vocab, test_models::FIXTURE_VOCAB_SIZE), nullptr);
    EXPECT_FLOAT_EQ(lm::vocab_get_score(&vocab, unique_id(vocab, "ll")), -1.0f);
    for (Token id = test_models::FIXTURE_SPECIAL_FIRST; id < test_models::FIXTURE_SPECIAL_FIRST + 4; ++id) {
        EXPECT_EQ(lm::vocab_get_attr(&vocab, id), lm::TOKEN_ATTR_CONTROL) << id;
    }
}

TEST(Vocab, AttributeBits) {
    GgufPtr gguf = fixture_gguf();
    // The array needs an entry for each token, or the load is refused. All start as type 1, and
    // the first nine are then overwritten with the cases.
    std::vector<int32_t> types(test_models::FIXTURE_VOCAB_SIZE, 1);
    // Stored 7 and -3 lie outside the known types and become undefined, like 0, without failing
    // the load.
    const std::vector<std::pair<int32_t, lm::TokenAttr>> cases = {
        {0, lm::TOKEN_ATTR_UNDEFINED}, {1, lm::TOKEN_ATTR_NORMAL},       {2, lm::TOKEN_ATTR_UNKNOWN},
        {3, lm::TOKEN_ATTR_CONTROL},   {4, lm::TOKEN_ATTR_USER_DEFINED}, {5, lm::TOKEN_ATTR_UNUSED},
        {6, lm::TOKEN_ATTR_BYTE},      {7, lm::TOKEN_ATTR_UNDEFINED},    {-3, lm::TOKEN_ATTR_UNDEFINED},
    };
    for (size_t i = 0; i < cases.size(); ++i) types[i] = cases[i].first;
    tensor::gguf_set_arr_data(gguf.get(), "tokenizer.ggml.token_type", tensor::GgufType::INT32, types.data(),
                              types.size());
    const lm::Vocab vocab = load_vocab(gguf.get());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(lm::vocab_get_attr(&vocab, Token(i)), cases[i].second) << "stored type " << cases[i].first;
    }
    EXPECT_EQ(lm::vocab_get_attr(&vocab, -1), lm::TOKEN_ATTR_UNDEFINED);
    EXPECT_EQ(lm::vocab_get_attr(&vocab, test_models::FIXTURE_VOCAB_SIZE), lm::TOKEN_ATTR_UNDEFINED);
}

// Only the tokenizer model and the token texts are given; the special ids, flags, scores and types
// must come from defaults.
TEST(Vocab, DefaultsOfAMinimalVocabulary) {
    GgufPtr gguf(tensor::gguf_init_empty(), &tensor::gguf_free);
    // The position in the array is the id, so x is 3 and the token made of the single byte 0xC3 is
    // 4.
    const char* texts[] = {"<unk>", "<s>", "</s>", "x", "\xC3"};
    tensor::gguf_set_val_str(gguf.get(), "tokenizer.ggml.model", "llama");
    tensor::gguf_set_arr_str(gguf.get(), "tokenizer.ggml.tokens", texts, 5);
    const lm::Vocab vocab = load_vocab(gguf.get(), 5);
    EXPECT_EQ(vocab.bos, 1);
    EXPECT_EQ(vocab.eos, 2);
    EXPECT_EQ(vocab.unk, 0);
    EXPECT_EQ(vocab.pad, lm::TOKEN_NULL);
    EXPECT_TRUE(vocab.add_bos && vocab.add_space_prefix && !vocab.add_eos);
    EXPECT_EQ(lm::vocab_get_attr(&vocab, 3), lm::TOKEN_ATTR_NORMAL);
    EXPECT_EQ(lm::vocab_get_score(&vocab, 3), 0.0f);
    // Without "<0xXX>" tokens a byte falls back on its one-byte token, else on the unknown id: the mark's
    // three bytes, then x, then the two bytes of U+00E9.
    EXPECT_EQ(run_tokenize(vocab, "x\xC3\xA9", false, true), (std::vector<Token>{0, 0, 0, 3, 4, 0}));
}

TEST(Vocab, OutOfRangeSpecialIdBecomesNoneWithAWarning) {
    GgufPtr gguf = fixture_gguf();
    // Ids end below the vocabulary size, so 600 is out of range. The padding id is the largest
    // unsigned value, which would turn into -1 in a signed 32-bit integer; it must be warned about
    // too.
    tensor::gguf_set_val_u32(gguf.get(), "tokenizer.ggml.bos_token_id", 600);
    tensor::gguf_set_val_u32(gguf.get(), "tokenizer.ggml.padding_token_id", 0xFFFFFFFFu);
    // Starts before the load, since the warnings are logged there. The load itself still has to
    // succeed.
    LogCapture log;
    const lm::Vocab vocab = load_vocab(gguf.get());
    EXPECT_EQ(lm::vocab_bos(&vocab), lm::TOKEN_NULL);
    EXPECT_EQ(vocab.pad, lm::TOKEN_NULL);
    EXPECT_NE(log.text().find("tokenizer.ggml.bos_token_id"), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("tokenizer.ggml.padding_token_id"), std::string::npos) << log.text();
    // The vocabulary still asks for a BOS, but there is none to add, so empty text stays empty.
    EXPECT_EQ(run_tokenize(vocab, "", true, true), std::vector<Token>{});
}

TEST(Vocab, NoVocabulary) {
    // Null stands for a file without the key, which must act like the two names. The cast is
    // needed because a bare nullptr has a type of its own, and the list could not deduce a common
    // one.
    for (const char* model : {static_cast<const char*>(nullptr), "none", "no_vocab"}) {
        test_models::VocabFixtureOptions options;
        if (model) {
            options.tokenizer_model = model;
        } else {
            options.tokenizer_model.reset();
        }
        const lm::Vocab vocab = load_vocab(fixture_gguf(options).get());
        EXPECT_EQ(lm::vocab_type(&vocab), lm::VocabType::NONE) << (model ? model : "absent");
        // The vocabulary counts no tokens, and tokenizing is refused even for a valid text.
        EXPECT_EQ(lm::vocab_n_tokens(&vocab), 0);
        LogCapture log;
        Token token = 0;
        EXPECT_EQ(lm::tokenize(&vocab, "a", 1, &token, 1, false, true), INT32_MIN);
    }
}

TEST(Vocab, Refusals) {
    const float two_scores[] = {0.0f, 0.0f};
    const int32_t ints[] = {1, 2};
    const char* two_texts[] = {"a", "b"};
    // change spoils one key of a complete fixture. A null change instead gives a context that
    // holds only the tokenizer model, which is how the missing token list is tested.
    struct Refusal {
        const char* name;
        std::function<void(tensor::GgufContext*)> change;
        const char* message;  // part of the error
        int64_t n_rows = test_models::FIXTURE_VOCAB_SIZE;
    };
    // Setting a key that exists replaces it, so each case differs from the valid fixture in one
    // respect. The row count case leaves the keys alone and asks for one row more than there are
    // tokens.
    const std::vector<Refusal> refusals = {
        {"unsupported model", [](auto* g) { tensor::gguf_set_val_str(g, "tokenizer.ggml.model", "bpe"); },
         "unsupported tokenizer model 'bpe'"},
        {"model not a string", [](auto* g) { tensor::gguf_set_val_u32(g, "tokenizer.ggml.model", 1); },
         "tokenizer.ggml.model"},
        {"tokens of numbers",
         [&](auto* g) { tensor::gguf_set_arr_data(g, "tokenizer.ggml.tokens", tensor::GgufType::INT32, ints, 2); },
         "tokenizer.ggml.tokens"},
        {"tokens missing", nullptr, "tokenizer.ggml.tokens"},
        {"tokens shorter than the table",
         [&](auto* g) { tensor::gguf_set_arr_str(g, "tokenizer.ggml.tokens", two_texts, 2); },
         "tokenizer.ggml.tokens"},
        {"table rows differ", [](auto*) {}, "tokenizer.ggml.tokens", test_models::FIXTURE_VOCAB_SIZE + 1},
        {"scores of the wrong length",
         [&](auto* g) {
             // The element type is right here, so only the length can be the reason; the next case
             // changes the type.
             tensor::gguf_set_arr_data(g, "tokenizer.ggml.scores", tensor::GgufType::FLOAT32, two_scores, 2);
         },
         "tokenizer.ggml.scores"},
        {"scores as integers",
         [&](auto* g) { tensor::gguf_set_arr_data(g, "tokenizer.ggml.scores", tensor::GgufType::INT32, ints, 2); },
         "tokenizer.ggml.scores"},
        {"token types as a scalar", [](auto* g) { tensor::gguf_set_val_i32(g, "tokenizer.ggml.token_type", 1); },
         "tokenizer.ggml.token_type"},
        {"special id as INT32", [](auto* g) { tensor::gguf_set_val_i32(g, "tokenizer.ggml.bos_token_id", 1); },
         "tokenizer.ggml.bos_token_id"},
        {"flag as UINT8", [](auto* g) { tensor::gguf_set_val_u8(g, "tokenizer.ggml.add_space_prefix", 1); },
         "tokenizer.ggml.add_space_prefix"},
    };
    for (const Refusal& refusal : refusals) {
        GgufPtr gguf(tensor::gguf_init_empty(), &tensor::gguf_free);
        if (refusal.change) {
            test_models::write_fixture_vocab(gguf.get(), {});
            refusal.change(gguf.get());
        } else {
            tensor::gguf_set_val_str(gguf.get(), "tokenizer.ggml.model", "llama");
        }
        lm::Vocab vocab;
        std::string error;
        // Calls vocab_load directly, because load_vocab counts a failed load as a test failure.
        EXPECT_FALSE(lm::vocab_load(vocab, gguf.get(), refusal.n_rows, error)) << refusal.name;
        EXPECT_NE(error.find(refusal.message), std::string::npos) << refusal.name << ": " << error;
    }
}

TEST(VocabFixture, FullSizeKeepsTheSmallOneAsPrefix) {
    test_models::VocabFixtureOptions options;
    options.full_size = true;
    GgufPtr gguf = fixture_gguf(options);
    // The row count has to be passed, as the default is that of the small fixture.
    const lm::Vocab full = load_vocab(gguf.get(), test_models::FULL_VOCAB_SIZE);
    const lm::Vocab& small = fixture_vocab();
    ASSERT_EQ(lm::vocab_n_tokens(&full), test_models::FULL_VOCAB_SIZE);
    // Ids used with the small vocabulary mean the same in the full one only if text, score and
    // type agree at each position.
    for (size_t id = 0; id < small.tokens.size(); ++id) {
        ASSERT_EQ(full.tokens[id].text, small.tokens[id].text) << id;
        ASSERT_EQ(full.tokens[id].score, small.tokens[id].score) << id;
        ASSERT_EQ(full.tokens[id].type, small.tokens[id].type) << id;
    }
    // Only the one deliberate duplicate shares a text.
    EXPECT_EQ(full.text_to_id.size(), size_t(test_models::FULL_VOCAB_SIZE - 1));
    // Writes the fixture a second time and compares the serialized bytes: the generated vocabulary
    // must come out the same each time.
    EXPECT_EQ(tensor::gguf_write_to_buffer(gguf.get()), tensor::gguf_write_to_buffer(fixture_gguf(options).get()));
}

}  // namespace
