// What the language-model tests share: the library log captured, and token decodes.
#pragma once

#include <string>
#include <vector>

#include "lm/lm.h"

namespace lm::test {

struct LogCapture {
    std::vector<std::string> lines;
    LogCapture() {
        lm::log_set([](lm::LogLevel, const char* text, void* user) {
            static_cast<LogCapture*>(user)->lines.emplace_back(text);
        }, this);
    }
    ~LogCapture() { lm::log_set(nullptr, nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The first line holding text, or "".
    std::string find(const std::string& text) const {
        for (const auto& l : lines) {
            if (l.find(text) != std::string::npos) return l;
        }
        return "";
    }
    bool contains(const std::string& text) const { return !find(text).empty(); }
};

inline std::vector<lm::Token> some_tokens(int n) {
    std::vector<lm::Token> t;
    for (int i = 0; i < n; ++i) t.push_back(lm::Token(3 + (i * 37) % 500));
    return t;
}

// Decodes tokens of sequence 0 from position p0; the last token is an output, or all of them.
inline int32_t decode_tokens(lm::Context* ctx, const std::vector<lm::Token>& tokens, lm::Pos p0, bool all_outputs) {
    lm::Batch b = lm::batch_init(int32_t(tokens.size()), 0, 1);
    b.n_tokens = int32_t(tokens.size());
    for (size_t i = 0; i < tokens.size(); ++i) {
        b.token[i] = tokens[i];
        b.pos[i] = p0 + lm::Pos(i);
        b.n_seq_id[i] = 1;
        b.logits[i] = all_outputs || i + 1 == tokens.size();
    }
    const int32_t code = lm::decode(ctx, b);
    lm::batch_free(b);
    return code;
}

}  // namespace lm::test
