// Internal form of the vocabulary and its loading from GGUF keys.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "lm/lm.h"
#include "tensor/gguf.h"

namespace lm {

struct TokenData {
    std::string text;
    float score = 0.0f;
    TokenType type = TokenType::NORMAL;
};

struct Vocab {
    VocabType type = VocabType::NONE;
    std::vector<TokenData> tokens;
    std::unordered_map<std::string, Token> text_to_id;  // the highest id wins where texts repeat
    Token bos = 1;
    Token eos = 2;
    Token unk = 0;
    Token pad = TOKEN_NULL;
    bool add_bos = true;
    bool add_eos = false;
    bool add_space_prefix = true;
};

// Reads the "tokenizer.ggml.*" keys. n_rows is token_embd's row count, which the token list must
// match. False with `error` set for a file the vocabulary cannot come from.
bool vocab_load(Vocab& vocab, const tensor::GgufContext* gguf, int64_t n_rows, std::string& error);

}  // namespace lm
