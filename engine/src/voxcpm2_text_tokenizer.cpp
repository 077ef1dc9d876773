/*
 * Turns text into token ids and then breaks up tokens that cover several CJK characters, so that
 * each character gets its own id where the vocabulary has one. build must run first: it scans the
 * vocabulary once and fills the split and prefix maps and the set of CJK ids. tokenize calls the
 * vocabulary's own tokenizer and passes the result through those maps. The maps hold ids only, so
 * they must be used with the vocabulary they were built from.
 */
#include "voxcpm2_text_tokenizer.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <string_view>

#include "lm/common_log.h"
#include "tensor/gguf.h"

namespace {

// The UTF-8 bytes of U+2581, which SentencePiece vocabularies use in place of a space.
const std::string kSpaceMarker = "\xE2\x96\x81";

// Covers CJK ideographs only. Kana such as U+3042 fall outside, so tokens containing them are
// never split.
bool is_cjk(uint32_t cp) {
    return (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0xF900 && cp <= 0xFAFF) ||
           (cp >= 0x20000 && cp <= 0x2A6DF);
}

// Removes the marker wherever it occurs, not just at the front.
std::string remove_spm_space_marker(std::string text) {
    for (size_t at; (at = text.find(kSpaceMarker)) != std::string::npos;) text.erase(at, kSpaceMarker.size());
    return text;
}

// Strict UTF-8 decoding; nothing for a malformed sequence.
std::optional<std::vector<uint32_t>> decode_utf8(const std::string& s) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        const auto lead = uint8_t(s[i]);
        int len;
        uint32_t cp;
        if (lead < 0x80) {
            len = 1, cp = lead;
        } else if (lead >= 0xC0 && lead <= 0xDF) {
            len = 2, cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            len = 3, cp = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF7) {
            len = 4, cp = lead & 0x07;
        } else {
            return std::nullopt;
        }
        // Checked before the continuation bytes are read, so a sequence cut off at the end of the
        // string is rejected.
        if (i + size_t(len) > s.size()) return std::nullopt;
        for (int k = 1; k < len; ++k) {
            const auto b = uint8_t(s[i + size_t(k)]);
            if (b < 0x80 || b > 0xBF) return std::nullopt;
            // Each continuation byte adds six bits. E4 B8 AD starts as 4, becomes 0x138 and ends
            // as 0x4E2D.
            cp = (cp << 6) | (b & 0x3F);
        }
        out.push_back(cp);
        i += size_t(len);
    }
    return out;
}

// True when the file names a tokenizer; unreadable files and keys of another type count as none.
bool file_names_tokenizer(const tensor::GgufContext* gguf) {
    if (!gguf) return false;
    const int64_t id = tensor::gguf_find_key(gguf, "tokenizer.ggml.model");
    std::string model;
    if (id >= 0 && tensor::gguf_get_kv_type(gguf, id) == tensor::GgufType::STRING) {
        model = tensor::gguf_get_val_str(gguf, id);
    }
    return !model.empty() && model != "no_vocab" && model != "none";
}

}  // namespace

// Gives an empty string for values above 0x10FFFF.
std::string utf8_from_codepoint(uint32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += char(cp);
    } else if (cp < 0x800) {
        s += char(0xC0 | (cp >> 6));
        s += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += char(0xE0 | (cp >> 12));
        s += char(0x80 | ((cp >> 6) & 0x3F));
        s += char(0x80 | (cp & 0x3F));
    } else if (cp <= 0x10FFFF) {
        s += char(0xF0 | (cp >> 18));
        s += char(0x80 | ((cp >> 12) & 0x3F));
        s += char(0x80 | ((cp >> 6) & 0x3F));
        s += char(0x80 | (cp & 0x3F));
    }
    return s;
}

void VoxCPM2TextTokenizer::clear() {
    enabled = false;
    cjk_split.clear();
    cjk_prefix.clear();
    cjk_tokens.clear();
}

// The file is opened just for this build and freed right after, which works because the maps keep
// nothing that points into it.
bool VoxCPM2TextTokenizer::build(const std::string& base_model_path, const lm::Vocab* vocab) {
    tensor::GgufContext* gguf = tensor::gguf_init_from_file(base_model_path.c_str(), {true, nullptr});
    const bool ok = build(gguf, vocab);
    tensor::gguf_free(gguf);
    return ok;
}

// True does not mean that tokenizing is possible: a file without a tokenizer also returns true and
// leaves enabled false. Only a missing vocabulary returns false.
bool VoxCPM2TextTokenizer::build(const tensor::GgufContext* gguf, const lm::Vocab* vocab) {
    // Comes first so that no entry of an earlier vocabulary survives, even when this build stops
    // early.
    clear();
    if (!file_names_tokenizer(gguf)) {
        lm::log_wrn("VoxCPM2Runtime: BaseLM GGUF has no text tokenizer; generate(text) is disabled\n");
        return true;
    }
    if (!vocab) return false;
    const int32_t n = lm::vocab_n_tokens(vocab);
    // The vocabulary owns the texts for as long as this build runs; the lowest id keeps a shared text.
    std::unordered_map<std::string_view, int32_t> by_text;
    by_text.reserve(size_t(n));
    for (int32_t id = 0; id < n; ++id) {
        const char* text = lm::vocab_get_text(vocab, id);
        if (text) by_text.emplace(text, id);
    }
    // Gives -1 for a text that the vocabulary does not have.
    const auto lookup = [&](const std::string& text) {
        const auto it = by_text.find(text);
        return it == by_text.end() ? -1 : it->second;
    };
    const int32_t marker = lookup(kSpaceMarker);
    for (int32_t id = 0; id < n; ++id) {
        const char* text = lm::vocab_get_text(vocab, id);
        // A byte below 0x80 is a code point of its own, and no such code point is CJK: most of the
        // vocabulary is passed over without being decoded.
        if (!text || std::any_of(text, text + std::strlen(text), [](char c) { return uint8_t(c) < 0x80; })) continue;
        const std::string raw = text;
        const std::optional<std::vector<uint32_t>> cps = decode_utf8(remove_spm_space_marker(raw));
        // Skips malformed texts and the token that is only the marker, which is empty once the
        // marker is removed.
        if (!cps || cps->empty()) continue;
        bool all_cjk = true;
        for (uint32_t cp : *cps) all_cjk = all_cjk && is_cjk(cp);
        if (!all_cjk) continue;
        cjk_tokens.insert(id);
        if (cps->size() == 1) {
            const int32_t own = lookup(utf8_from_codepoint((*cps)[0]));
            // A single character with the marker in front is recorded as the pair {marker,
            // character}. The character's id must be above 0, so a missing one (-1) gives no
            // entry, and neither does id 0.
            if (marker >= 0 && raw.compare(0, kSpaceMarker.size(), kSpaceMarker) == 0 && own > 0) {
                cjk_prefix[id] = {marker, own};
            }
            continue;
        }
        // Collects the ids of the single characters and stops at the first one without a usable
        // id. The size test below then leaves the token whole, as a partial split would lose text.
        // A leading marker is not among the characters, so a split drops it.
        std::vector<int32_t> chars;
        for (uint32_t cp : *cps) {
            const int32_t own = lookup(utf8_from_codepoint(cp));
            if (own <= 0) break;
            chars.push_back(own);
        }
        if (chars.size() != cps->size()) continue;
        cjk_tokens.insert(chars.begin(), chars.end());
        cjk_split[id] = std::move(chars);
    }
    // Set last, once the maps are complete, because tokenize relies on it.
    enabled = true;
    lm::log_inf("VoxCPM2Runtime: text tokenizer enabled (%d tokens, %zu CJK split entries, %zu CJK prefix entries)\n",
                n, cjk_split.size(), cjk_prefix.size());
    return true;
}

std::vector<int32_t> VoxCPM2TextTokenizer::tokenize(const lm::Vocab* vocab, const std::string& text,
                                                    bool add_special, bool parse_special, std::string& error) const {
    if (!enabled || !vocab || lm::vocab_n_tokens(vocab) == 0) {
        error = "text tokenization is unavailable; re-export BaseLM GGUF with tokenizer.json metadata";
        return {};
    }
    // Keeps the buffer size below, text.size() + 8, within int32_t.
    if (text.size() > size_t(INT32_MAX) - 8) {
        error = "text tokenization overflowed int32_t token count";
        return {};
    }
    std::vector<lm::Token> ids(text.size() + 8);
    // A negative result means that the buffer was too small, and its magnitude is the size needed:
    // -20 leads to a second call with room for 20 ids.
    int32_t n = lm::tokenize(vocab, text.data(), int32_t(text.size()), ids.data(), int32_t(ids.size()), add_special,
                             parse_special);
    // Handled before the negation below, since -INT32_MIN does not fit in int32_t.
    if (n == INT32_MIN) {
        error = "text tokenization overflowed int32_t token count";
        return {};
    }
    if (n < 0) {
        ids.resize(size_t(-n));
        n = lm::tokenize(vocab, text.data(), int32_t(text.size()), ids.data(), int32_t(ids.size()), add_special,
                         parse_special);
        if (n < 0) {
            error = "llama_tokenize failed";
            return {};
        }
    }
    ids.resize(size_t(n));
    return expand_multichar_cjk_tokens(ids);
}

// Replaces ids by their recorded parts and keeps the order. build puts an id in at most one of the
// two maps, by its number of characters.
std::vector<int32_t> VoxCPM2TextTokenizer::expand_multichar_cjk_tokens(const std::vector<int32_t>& ids) const {
    std::vector<int32_t> out;
    out.reserve(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        const auto split = cjk_split.find(ids[i]);
        if (split != cjk_split.end()) {
            out.insert(out.end(), split->second.begin(), split->second.end());
            continue;
        }
        const auto prefix = cjk_prefix.find(ids[i]);
        // The marker is split off only when another CJK token follows; at the end of the text or
        // before other text the token stays whole. The neighbour is looked up by its original id,
        // and that works for multi-character tokens too because build adds them to cjk_tokens.
        if (prefix != cjk_prefix.end() && i + 1 < ids.size() && cjk_tokens.count(ids[i + 1])) {
            out.push_back(prefix->second.first);
            out.push_back(prefix->second.second);
            continue;
        }
        out.push_back(ids[i]);
    }
    return out;
}
