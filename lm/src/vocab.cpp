/*
 * Turns the tokenizer keys of an open GGUF file into a Vocab and answers queries about it.
 * vocab_load clears the error text and calls load, which fills a local Vocab through KeyReader and
 * read_tokens and moves it into the caller's object only on success, so a failed load leaves that
 * object as it was. The reader and the loading functions share one error string, and its being
 * non-empty is the failure state, so it has to be empty before the first lookup. The queries take
 * a null vocabulary or an id outside the table and answer with a neutral value.
 */
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <utility>

#include "log_internal.h"
#include "vocab.h"

namespace lm {

namespace {

using tensor::GgufContext;
using tensor::GgufType;

constexpr const char* KEY_MODEL = "tokenizer.ggml.model";
constexpr const char* KEY_TOKENS = "tokenizer.ggml.tokens";
constexpr const char* KEY_SCORES = "tokenizer.ggml.scores";
constexpr const char* KEY_TOKEN_TYPE = "tokenizer.ggml.token_type";

// Reads the "tokenizer.ggml.*" keys of one file, each checked for its stored kind first.
class KeyReader {
public:
    KeyReader(const GgufContext* gguf, std::string& error) : gguf_(gguf), error_(error) {}

    // -1 when absent or stored as another kind (then `error` names the key).
    int64_t find(const char* key, GgufType type) {
        const int64_t id = tensor::gguf_find_key(gguf_, key);
        // Absence leaves error_ alone, so a caller tells an optional key that is absent from a
        // mistyped one by asking failed() after a -1.
        if (id < 0) return -1;
        const GgufType stored = tensor::gguf_get_kv_type(gguf_, id);
        if (stored != type) return fail_kind(key, stored, id, type);
        return id;
    }

    // An array key carries a second type for its elements, so find first settles that the key is
    // an array and only then is the element type compared.
    int64_t find_array(const char* key, GgufType element) {
        const int64_t id = find(key, GgufType::ARRAY);
        if (id < 0) return -1;
        const GgufType stored = tensor::gguf_get_arr_type(gguf_, id);
        if (stored != element) {
            error_ = std::string("key '") + key + "' is an array of " + tensor::gguf_type_name(stored) +
                     ", expected an array of " + tensor::gguf_type_name(element);
            return -1;
        }
        return id;
    }

    // Without a usable key, value keeps the default it came with; a wrong kind is noted in error_
    // and surfaces at the caller's next failed().
    void read_bool(const char* key, bool& value) {
        const int64_t id = find(key, GgufType::BOOL);
        if (id >= 0) value = tensor::gguf_get_val_bool(gguf_, id);
    }

    // A present id outside [0, n_tokens) becomes none with a warning; so does an out-of-range default.
    void read_special(const char* key, Token& value, size_t n_tokens) {
        const int64_t id = find(key, GgufType::UINT32);
        // Widening to 64 bits keeps a stored 4294967295 positive, so it fails the range check
        // below instead of wrapping to a negative id. With bos = 1, no key and a table of one
        // token, the default itself fails as 1 >= 1.
        const int64_t stored = id >= 0 ? int64_t(tensor::gguf_get_val_u32(gguf_, id)) : int64_t(value);
        // A default of none, as pad has, leaves here without a warning.
        if (stored == TOKEN_NULL) return;
        if (stored < 0 || uint64_t(stored) >= n_tokens) {
            LM_LOG_WARN("vocab_load: %s %lld is outside [0, %zu); using none", key, (long long)stored, n_tokens);
            value = TOKEN_NULL;
            return;
        }
        value = Token(stored);
    }

    bool failed() const { return !error_.empty(); }

private:
    // Returns -1 so that find can pass the result straight on. The element type is asked for only
    // when the stored kind is an array.
    int64_t fail_kind(const char* key, GgufType stored, int64_t id, GgufType expected) {
        std::string kind = tensor::gguf_type_name(stored);
        if (stored == GgufType::ARRAY) kind += std::string(" of ") + tensor::gguf_type_name(arr_type(id));
        error_ = std::string("key '") + key + "' has type " + kind + ", expected " + tensor::gguf_type_name(expected);
        return -1;
    }

    GgufType arr_type(int64_t id) const { return tensor::gguf_get_arr_type(gguf_, id); }

    const GgufContext* gguf_;
    std::string& error_;
};

// A number outside the range from UNDEFINED to BYTE does not fail the load; that token just
// becomes UNDEFINED.
TokenType token_type_from(int32_t stored) {
    if (stored < int32_t(TokenType::UNDEFINED) || stored > int32_t(TokenType::BYTE)) return TokenType::UNDEFINED;
    return TokenType(stored);
}

// Texts, scores and types of the "llama" vocabulary; false with `error` set.
bool read_tokens(Vocab& vocab, const GgufContext* gguf, int64_t n_rows, KeyReader& keys, std::string& error) {
    const int64_t tokens_id = keys.find_array(KEY_TOKENS, GgufType::STRING);
    // Tested before the id, or the exact type message would be overwritten by "is missing".
    if (keys.failed()) return false;
    if (tokens_id < 0) {
        error = std::string("key '") + KEY_TOKENS + "' is missing";
        return false;
    }
    const size_t n = tensor::gguf_get_arr_n(gguf, tokens_id);
    // The sign is tested first because a negative n_rows would turn into a huge unsigned number.
    // The INT32_MAX limit keeps the count within what vocab_n_tokens can return.
    if (n_rows < 0 || uint64_t(n_rows) != n || n > size_t(INT32_MAX)) {
        error = std::string("key '") + KEY_TOKENS + "' has " + std::to_string(n) + " entries but the token table has " +
                std::to_string(n_rows) + " rows";
        return false;
    }
    // Both arrays are optional: without them tokens keep score 0 and type NORMAL. If both are
    // mistyped, the message names the second, as it overwrites the first.
    const int64_t scores_id = keys.find_array(KEY_SCORES, GgufType::FLOAT32);
    const int64_t types_id = keys.find_array(KEY_TOKEN_TYPE, GgufType::INT32);
    if (keys.failed()) return false;
    // The copy loop indexes both arrays by token id, so a shorter one would be read past its end.
    for (auto [id, key] : {std::pair{scores_id, KEY_SCORES}, std::pair{types_id, KEY_TOKEN_TYPE}}) {
        if (id >= 0 && tensor::gguf_get_arr_n(gguf, id) != n) {
            error = std::string("key '") + key + "' has " + std::to_string(tensor::gguf_get_arr_n(gguf, id)) +
                    " entries, expected " + std::to_string(n);
            return false;
        }
    }
    const void* scores = scores_id >= 0 ? tensor::gguf_get_arr_data(gguf, scores_id) : nullptr;
    const void* types = types_id >= 0 ? tensor::gguf_get_arr_data(gguf, types_id) : nullptr;

    vocab.tokens.resize(n);
    vocab.text_to_id.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        TokenData& token = vocab.tokens[i];
        token.text = tensor::gguf_get_arr_str(gguf, tokens_id, i);
        // memcpy makes no demand on the alignment of the raw array data.
        if (scores) std::memcpy(&token.score, static_cast<const char*>(scores) + i * sizeof(float), sizeof(float));
        if (types) {
            int32_t stored = 0;
            std::memcpy(&stored, static_cast<const char*>(types) + i * sizeof stored, sizeof stored);
            token.type = token_type_from(stored);
        }
        vocab.text_to_id[token.text] = Token(i);  // ascending ids: a repeated text ends on its highest id
    }
    return true;
}

bool load(Vocab& vocab, const GgufContext* gguf, int64_t n_rows, std::string& error) {
    KeyReader keys(gguf, error);
    Vocab loaded;
    const int64_t model_id = keys.find(KEY_MODEL, GgufType::STRING);
    if (keys.failed()) return false;
    const std::string model = model_id >= 0 ? tensor::gguf_get_val_str(gguf, model_id) : "none";
    if (model == "none" || model == "no_vocab") {
        // The defaults 1, 2 and 0 would point into an empty table. Pad is none already, and n_rows
        // is not compared with anything on this path.
        loaded.bos = loaded.eos = loaded.unk = TOKEN_NULL;
        vocab = std::move(loaded);
        return true;
    }
    if (model != "llama") {
        error = "unsupported tokenizer model '" + model + "'";
        return false;
    }
    loaded.type = VocabType::SPM;
    // Has to precede the special ids, whose range check needs the final table size.
    if (!read_tokens(loaded, gguf, n_rows, keys, error)) return false;
    const size_t n = loaded.tokens.size();
    keys.read_special("tokenizer.ggml.bos_token_id", loaded.bos, n);
    keys.read_special("tokenizer.ggml.eos_token_id", loaded.eos, n);
    keys.read_special("tokenizer.ggml.unknown_token_id", loaded.unk, n);
    keys.read_special("tokenizer.ggml.padding_token_id", loaded.pad, n);
    keys.read_bool("tokenizer.ggml.add_bos_token", loaded.add_bos);
    keys.read_bool("tokenizer.ggml.add_eos_token", loaded.add_eos);
    keys.read_bool("tokenizer.ggml.add_space_prefix", loaded.add_space_prefix);
    // One test serves the seven reads above, since no later read clears the error. A wrong kind
    // fails the load, while an id out of range only warns.
    if (keys.failed()) return false;
    vocab = std::move(loaded);
    return true;
}

}  // namespace

bool vocab_load(Vocab& vocab, const GgufContext* gguf, int64_t n_rows, std::string& error) {
    error.clear();
    // Standard exceptions, such as a failed allocation while the table grows, become a false
    // return with text.
    try {
        return load(vocab, gguf, n_rows, error);
    } catch (const std::exception& e) {
        error = std::string("vocabulary: ") + e.what();
        return false;
    }
}

// --- queries -----------------------------------------------------------------------------------

namespace {

const TokenData* token_data(const Vocab* vocab, Token token) {
    if (!vocab || token < 0 || size_t(token) >= vocab->tokens.size()) return nullptr;
    return &vocab->tokens[size_t(token)];
}

}  // namespace

int32_t vocab_n_tokens(const Vocab* vocab) { return vocab ? int32_t(vocab->tokens.size()) : 0; }

// The pointer belongs to the string inside the Vocab and lasts only as long as that string is
// unchanged.
const char* vocab_get_text(const Vocab* vocab, Token token) {
    const TokenData* data = token_data(vocab, token);
    return data ? data->text.c_str() : nullptr;
}

// Zero is also the score of a token loaded without a score array, so it does not prove the id
// invalid.
float vocab_get_score(const Vocab* vocab, Token token) {
    const TokenData* data = token_data(vocab, token);
    return data ? data->score : 0.0f;
}

TokenAttr vocab_get_attr(const Vocab* vocab, Token token) {
    const TokenData* data = token_data(vocab, token);
    if (!data) return TOKEN_ATTR_UNDEFINED;
    switch (data->type) {
        case TokenType::NORMAL: return TOKEN_ATTR_NORMAL;
        case TokenType::UNKNOWN: return TOKEN_ATTR_UNKNOWN;
        case TokenType::CONTROL: return TOKEN_ATTR_CONTROL;
        case TokenType::USER_DEFINED: return TOKEN_ATTR_USER_DEFINED;
        case TokenType::UNUSED: return TOKEN_ATTR_UNUSED;
        case TokenType::BYTE: return TOKEN_ATTR_BYTE;
        case TokenType::UNDEFINED: break;
    }
    return TOKEN_ATTR_UNDEFINED;
}

VocabType vocab_type(const Vocab* vocab) { return vocab ? vocab->type : VocabType::NONE; }
Token vocab_bos(const Vocab* vocab) { return vocab ? vocab->bos : TOKEN_NULL; }
Token vocab_eos(const Vocab* vocab) { return vocab ? vocab->eos : TOKEN_NULL; }
// After loading a "none" model this still holds the default true while vocab_bos gives none, so
// the flag alone does not promise a token.
bool vocab_get_add_bos(const Vocab* vocab) { return vocab && vocab->add_bos; }
bool vocab_get_add_eos(const Vocab* vocab) { return vocab && vocab->add_eos; }

}  // namespace lm
