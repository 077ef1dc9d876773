// Text to the speech model's token ids: the base model's tokenizer, then every multi-character
// ideograph token replaced by its characters' own tokens, as the model was trained.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "lm/lm.h"
#include "tensor/gguf.h"

constexpr int32_t kAudioStartToken = 101;
constexpr int32_t kRefAudioStartToken = 103;
constexpr int32_t kRefAudioEndToken = 104;

std::string utf8_from_codepoint(uint32_t cp);

struct VoxCPM2TextTokenizer {
    bool enabled = false;
    std::unordered_map<int32_t, std::vector<int32_t>> cjk_split;
    std::unordered_map<int32_t, std::pair<int32_t, int32_t>> cjk_prefix;
    std::unordered_set<int32_t> cjk_tokens;

    // Builds the tables from the vocabulary; false only when the file names a tokenizer but the
    // model offers no vocabulary.
    bool build(const std::string& base_model_path, const lm::Vocab* vocab);
    // As build, from the base file's metadata parsed already (null: unreadable).
    bool build(const tensor::GgufContext* gguf, const lm::Vocab* vocab);
    void clear();
    // The ids of text, or an empty list with `error` set.
    std::vector<int32_t> tokenize(const lm::Vocab* vocab, const std::string& text, bool add_special,
                                  bool parse_special, std::string& error) const;
    std::vector<int32_t> expand_multichar_cjk_tokens(const std::vector<int32_t>& ids) const;
};
