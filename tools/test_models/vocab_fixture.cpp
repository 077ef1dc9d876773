/*
 * Builds a token list in memory and stores it on a GGUF context as tokenizer metadata. A token's
 * id is its position in the list, so fixture_entries fills fixed slots first and then gives every
 * slot still empty a digit string. For the full-size variant append_generated only adds entries
 * behind those, which keeps the first ids identical in both variants. write_fixture_vocab then
 * splits the entries into parallel text, score and kind arrays, which must stay in the same order.
 */
#include "test_models/vocab_fixture.h"

#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

namespace test_models {

namespace {

// These numbers are written unchanged into the token_type array, so renumbering them changes the
// file's meaning.
enum class Kind : int32_t { NORMAL = 1, UNKNOWN = 2, CONTROL = 3, USER_DEFINED = 4, BYTE = 6 };

struct Entry {
    std::string text;
    float score = 0.0f;
    Kind kind = Kind::NORMAL;
};

const std::string MARK = "\xE2\x96\x81";  // U+2581

// Ids 30..52: pieces whose scores fix the merge order ("hell" gives he + ll, "abc" a + bc, ties go left)
// and the CJK cases (国 alone is missing, so only its pair 中国 is a token).
std::vector<Entry> named_pieces() {
    // Position decides the id: index 10 lands on 30 + 10 = 40, which FIXTURE_DUPLICATE_LOW names.
    // Inserting or removing a piece before it breaks that constant.
    return {
        {"he", -3.0f},
        {"el", -2.0f},
        {"ll", -1.0f},
        {"llo", -1.5f},
        {"hello", -4.0f},
        {MARK + "hello", -5.0f},
        {"bc", -1.0f},
        {"xy", -7.0f},
        {"yx", -7.0f},
        {MARK + "b", -6.0f},
        {FIXTURE_DUPLICATE_TEXT, -0.5f},
        {MARK + MARK, -2.0f},
        {"你", -8.0f},
        {"好", -8.0f},
        {"世", -8.0f},
        {"界", -8.0f},
        {"中", -8.0f},
        {"你好", -1.0f},
        {"世界", -1.0f},
        {"中国", -1.0f},
        {MARK + "你", -3.0f},
        {"好a", -2.0f},
        {MARK + MARK + "世界", -3.0f},
    };
}

// The first FIXTURE_VOCAB_SIZE tokens; unnamed ids hold digit strings, which no test text contains.
std::vector<Entry> fixture_entries() {
    std::vector<Entry> entries(FIXTURE_VOCAB_SIZE);
    entries[FIXTURE_UNK] = {"<unk>", 0.0f, Kind::UNKNOWN};
    entries[FIXTURE_BOS] = {"<s>", 0.0f, Kind::CONTROL};
    entries[FIXTURE_EOS] = {"</s>", 0.0f, Kind::CONTROL};
    entries[3] = {MARK, -1.0f};
    // "a" gets id 4 and "z" id 29, just below the named pieces.
    for (int c = 0; c < 26; ++c) entries[size_t(4 + c)] = {std::string(1, char('a' + c)), -10.0f};
    const std::vector<Entry> named = named_pieces();
    for (size_t i = 0; i < named.size(); ++i) entries[30 + i] = named[i];
    entries[FIXTURE_USER_DEFINED] = {"<br>", 0.0f, Kind::USER_DEFINED};
    // The last text is the third one doubled, so the same input can be read as one token or as
    // two.
    const char* specials[] = {"<|spk|>", "<|end|>", "<|sep|>", "<|sep|><|sep|>"};
    for (int i = 0; i < 4; ++i) entries[size_t(FIXTURE_SPECIAL_FIRST + i)] = {specials[i], 0.0f, Kind::CONTROL};
    for (int byte = 0; byte < 256; ++byte) {
        // Six characters and the terminator need seven bytes.
        char text[8];
        std::snprintf(text, sizeof text, "<0x%02X>", byte);
        entries[size_t(FIXTURE_FIRST_BYTE + byte)] = {text, 0.0f, Kind::BYTE};
    }
    entries[FIXTURE_DUPLICATE_HIGH] = {FIXTURE_DUPLICATE_TEXT, -2.0f};
    int filler = 0;
    for (Entry& entry : entries) {
        // Empty text marks an unassigned id, so this loop must run after all the fixed
        // assignments. Id 53 becomes "0", and 99 is skipped, so 98 is "45" and 100 is "46".
        if (!entry.text.empty()) continue;
        entry = {std::to_string(filler), -20.0f - 0.01f * float(filler)};
        ++filler;
    }
    return entries;
}

// Bijective base 26: 0 "a", 25 "z", 26 "aa", ...
std::string letters(int64_t n) {
    std::string text;
    // For n = 27, the loop starts at 28: 27 % 26 gives "b", then n = 1 puts "a" in front, making
    // "ab".
    for (++n; n > 0; n = (n - 1) / 26) text.insert(text.begin(), char('a' + (n - 1) % 26));
    return text;
}

// Letter strings of two letters and more, bare and after the space mark, skipping texts already present.
void append_generated(std::vector<Entry>& entries, size_t count) {
    std::unordered_set<std::string> present;
    for (const Entry& entry : entries) present.insert(entry.text);
    // Starting at 26 skips the single letters, which already have ids.
    for (int64_t n = 26; entries.size() < count; ++n) {
        const std::string word = letters(n);
        for (const std::string& text : {word, MARK + word}) {
            // The size test comes first because the count can be reached between the bare and the
            // marked word. "ab" is already present, so only its marked form is added.
            if (entries.size() == count || !present.insert(text).second) continue;
            // Scores fall as ids grow, from -30.06 at id 600, below those of all fixture entries.
            entries.push_back({text, -30.0f - 1e-4f * float(entries.size())});
        }
    }
}

}  // namespace

int64_t write_fixture_vocab(tensor::GgufContext* gguf, const VocabFixtureOptions& options) {
    std::vector<Entry> entries = fixture_entries();
    if (options.full_size) append_generated(entries, FULL_VOCAB_SIZE);

    std::vector<const char*> texts;
    std::vector<float> scores;
    std::vector<int32_t> kinds;
    for (const Entry& entry : entries) {
        // These pointers refer into entries, which must not change or go away while texts is in
        // use.
        texts.push_back(entry.text.c_str());
        scores.push_back(entry.score);
        kinds.push_back(int32_t(entry.kind));
    }
    if (options.tokenizer_model) {
        tensor::gguf_set_val_str(gguf, "tokenizer.ggml.model", options.tokenizer_model->c_str());
    }
    tensor::gguf_set_arr_str(gguf, "tokenizer.ggml.tokens", texts.data(), texts.size());
    tensor::gguf_set_arr_data(gguf, "tokenizer.ggml.scores", tensor::GgufType::FLOAT32, scores.data(), scores.size());
    tensor::gguf_set_arr_data(gguf, "tokenizer.ggml.token_type", tensor::GgufType::INT32, kinds.data(), kinds.size());
    tensor::gguf_set_val_u32(gguf, "tokenizer.ggml.bos_token_id", FIXTURE_BOS);
    tensor::gguf_set_val_u32(gguf, "tokenizer.ggml.eos_token_id", FIXTURE_EOS);
    tensor::gguf_set_val_u32(gguf, "tokenizer.ggml.unknown_token_id", FIXTURE_UNK);
    tensor::gguf_set_val_bool(gguf, "tokenizer.ggml.add_bos_token", true);
    tensor::gguf_set_val_bool(gguf, "tokenizer.ggml.add_eos_token", false);
    tensor::gguf_set_val_bool(gguf, "tokenizer.ggml.add_space_prefix", true);
    return int64_t(entries.size());
}

}  // namespace test_models
