// The fixture vocabulary: a small SentencePiece token list whose pieces, scores and special tokens make
// each tokenizer rule observable, and a full-size variant with the real vocabulary's token count.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tensor/gguf.h"

namespace test_models {

constexpr int64_t FIXTURE_VOCAB_SIZE = 600;
constexpr int64_t FULL_VOCAB_SIZE = 73448;

// Ids the tests and the engine fixtures rely on.
constexpr int32_t FIXTURE_UNK = 0;
constexpr int32_t FIXTURE_BOS = 1;
constexpr int32_t FIXTURE_EOS = 2;
constexpr int32_t FIXTURE_SPECIAL_FIRST = 101;  // 101..104: control tokens
constexpr int32_t FIXTURE_FIRST_BYTE = 105;     // "<0x00>" .. "<0xFF>"
constexpr int32_t FIXTURE_USER_DEFINED = 99;
constexpr const char* FIXTURE_DUPLICATE_TEXT = "ab";
constexpr int32_t FIXTURE_DUPLICATE_LOW = 40;   // both ids carry FIXTURE_DUPLICATE_TEXT
constexpr int32_t FIXTURE_DUPLICATE_HIGH = 361;

struct VocabFixtureOptions {
    // "tokenizer.ggml.model": nullopt leaves the key out; "none" or any other string replaces "llama".
    std::optional<std::string> tokenizer_model = "llama";
    // FULL_VOCAB_SIZE tokens: the same first FIXTURE_VOCAB_SIZE, then generated pieces.
    bool full_size = false;
};

// The token count write_fixture_vocab writes.
inline int64_t fixture_vocab_size(const VocabFixtureOptions& options) {
    return options.full_size ? FULL_VOCAB_SIZE : FIXTURE_VOCAB_SIZE;
}

// Writes the "tokenizer.ggml.*" keys; returns the token count (token_embd's row count).
int64_t write_fixture_vocab(tensor::GgufContext* gguf, const VocabFixtureOptions& options);

}  // namespace test_models
