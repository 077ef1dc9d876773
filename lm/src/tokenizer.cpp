/*
 * Turns text into token ids the SentencePiece way. The text is first cut around special tokens;
 * each remaining raw stretch has its spaces made visible and is then merged from characters into
 * vocabulary pieces by score. Stretches without a matching piece fall back to byte tokens. Begin
 * and end tokens are added around the result on request, and the public function copies it into
 * the caller's buffer or reports the size needed.
 */
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <queue>
#include <string>
#include <string_view>
#include <vector>

#include "log_internal.h"
#include "vocab.h"

namespace lm {

namespace {

// Marks "no neighbour" and "no half" in the index links below.
constexpr size_t NONE = SIZE_MAX;
constexpr std::string_view SPACE_MARK = "\xE2\x96\x81";  // U+2581, SentencePiece's visible space

// A stretch of the text: raw (token == TOKEN_NULL) or one fixed special token.
struct Fragment {
    Token token;
    size_t offset;
    size_t length;
};

// User-defined tokens are matched even when the caller does not ask for special parsing; control
// and unknown tokens need parse_special, so plain text that spells one out stays text.
bool is_special_candidate(TokenType type, bool parse_special) {
    if (type == TokenType::USER_DEFINED) return true;
    return parse_special && (type == TokenType::CONTROL || type == TokenType::UNKNOWN);
}

// Longest text first so that a special beats the shorter ones it contains; ties by lowest id.
std::vector<Token> special_candidates(const Vocab& vocab, bool parse_special) {
    std::vector<Token> candidates;
    for (size_t id = 0; id < vocab.tokens.size(); ++id) {
        const TokenData& token = vocab.tokens[id];
        // Empty texts must be left out: split_around would find an empty needle at the same
        // position for ever.
        if (!token.text.empty() && is_special_candidate(token.type, parse_special)) candidates.push_back(Token(id));
    }
    // Ids were collected in ascending order, so a stable sort is what keeps ties by lowest id.
    std::stable_sort(candidates.begin(), candidates.end(), [&](Token a, Token b) {
        return vocab.tokens[size_t(a)].text.size() > vocab.tokens[size_t(b)].text.size();
    });
    return candidates;
}

// Splits each raw fragment around the occurrences of `special`, found left to right.
void split_around(std::vector<Fragment>& fragments, std::string_view text, Token special, std::string_view needle) {
    // Saves rebuilding the list for the many specials that do not occur in the text.
    if (text.find(needle) == std::string_view::npos) return;
    std::vector<Fragment> split;
    split.reserve(fragments.size());
    for (const Fragment& fragment : fragments) {
        if (fragment.token != TOKEN_NULL) {
            split.push_back(fragment);
            continue;
        }
        // Cut off at the fragment's end so that a match cannot reach into a neighbouring special,
        // yet begun at 0 so that hits are offsets into the whole text.
        const std::string_view window = text.substr(0, fragment.offset + fragment.length);
        size_t start = fragment.offset;
        for (size_t hit = window.find(needle, start); hit != std::string_view::npos; hit = window.find(needle, start)) {
            // For "a<s>b" and the needle "<s>" this yields raw (0, 1), special (1, 3) and raw (4,
            // 1). The length checks keep empty raw fragments out.
            if (hit > start) split.push_back({TOKEN_NULL, start, hit - start});
            split.push_back({special, hit, needle.size()});
            start = hit + needle.size();
        }
        if (start < window.size()) split.push_back({TOKEN_NULL, start, window.size() - start});
    }
    fragments = std::move(split);
}

std::vector<Fragment> partition(const Vocab& vocab, std::string_view text, bool parse_special) {
    std::vector<Fragment> fragments;
    if (text.empty()) return fragments;
    fragments.push_back({TOKEN_NULL, 0, text.size()});
    // Each special sees the fragments left by the longer ones before it, so text already claimed
    // is not split again.
    for (Token special : special_candidates(vocab, parse_special)) {
        split_around(fragments, text, special, vocab.tokens[size_t(special)].text);
    }
    return fragments;
}

// Each space grows from one byte to three: "a b" becomes 5 bytes, or 8 with the prefix.
std::string escape_spaces(std::string_view raw, bool space_prefix) {
    std::string escaped;
    escaped.reserve(raw.size() + SPACE_MARK.size() * 2);
    if (space_prefix) escaped.append(SPACE_MARK);
    for (char c : raw) {
        if (c == ' ') {
            escaped.append(SPACE_MARK);
        } else {
            escaped.push_back(c);
        }
    }
    return escaped;
}

// Bytes of the UTF-8 character a lead byte announces; continuation bytes stand alone.
size_t utf8_length(unsigned char lead) {
    // Indexed by the lead byte's upper four bits: 0xE2 gives index 14 and so 3 bytes, while the
    // continuation byte 0x96 gives index 9 and so 1.
    static constexpr std::array<uint8_t, 16> lengths = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 3, 4};
    return lengths[lead >> 4];
}

// SentencePiece's merge of one escaped fragment: characters, then the best-scoring adjacent pair again and
// again. Each merged piece remembers its two halves so that the output can fall back on them.
class SpmMerger {
public:
    SpmMerger(const Vocab& vocab, std::string_view text, std::vector<Token>& out)
        : vocab_(vocab), text_(text), out_(out) {
        byte_tokens_.fill(UNSEEN);
    }

    void run() {
        split_characters();
        for (size_t i = 1; i < symbols_.size(); ++i) try_add_pair(i - 1, i);
        merge_pairs();
        // Symbol 0 is still the head after merging, because a merge keeps the left symbol and
        // drops the right one.
        for (size_t i = symbols_.empty() ? NONE : 0; i != NONE; i = symbols_[i].next) emit(symbols_[i].piece);
    }

private:
    // Marks a byte whose token has not been looked up yet, which is different from a byte known to
    // have none.
    static constexpr Token UNSEEN = -2;

    struct Piece {
        size_t offset;
        size_t length;
        size_t left = NONE;  // the halves it was merged from, if any
        size_t right = NONE;
    };
    struct Symbol {
        size_t prev;
        size_t next;
        size_t length;  // 0 once merged into its left neighbour
        size_t piece;
    };
    struct Pair {
        float score;
        size_t left;
        size_t right;
        size_t length;
    };
    // Highest score first, then leftmost.
    struct PairOrder {
        bool operator()(const Pair& a, const Pair& b) const {
            // priority_queue puts its largest element on top, so a pair ranks lower when its score
            // is lower or, at equal scores, when it lies further right.
            return a.score < b.score || (a.score == b.score && a.left > b.left);
        }
    };

    void split_characters() {
        for (size_t offset = 0; offset < text_.size();) {
            const size_t announced = utf8_length(static_cast<unsigned char>(text_[offset]));
            // Text may end in the middle of a character; the last symbol then takes just the bytes
            // that remain.
            const size_t length = std::min(announced, text_.size() - offset);
            const size_t index = symbols_.size();
            symbols_.push_back({index == 0 ? NONE : index - 1, NONE, length, pieces_.size()});
            if (index > 0) symbols_[index - 1].next = index;
            pieces_.push_back({offset, length});
            offset += length;
        }
    }

    const Token* find_token(size_t offset, size_t length) const {
        const auto it = vocab_.text_to_id.find(std::string(text_.substr(offset, length)));
        return it == vocab_.text_to_id.end() ? nullptr : &it->second;
    }

    // Queues a pair only if its joined text is in the vocabulary. Neighbours are contiguous in the
    // text, so the left offset and the summed length describe the whole.
    void try_add_pair(size_t left, size_t right) {
        if (left == NONE || right == NONE) return;
        const size_t length = symbols_[left].length + symbols_[right].length;
        const Token* token = find_token(pieces_[symbols_[left].piece].offset, length);
        if (!token) return;
        const float score = vocab_.tokens[size_t(*token)].score;
        // NaN compares false with everything and would break the queue's ordering, so it is ranked
        // last.
        queue_.push({std::isnan(score) ? -INFINITY : score, left, right, length});
    }

    void merge_pairs() {
        while (!queue_.empty()) {
            const Pair pair = queue_.top();
            queue_.pop();
            Symbol& left = symbols_[pair.left];
            Symbol& right = symbols_[pair.right];
            // Lengths only grow, so unchanged lengths mean the pair is still adjacent and current.
            if (left.length == 0 || right.length == 0 || left.length + right.length != pair.length) continue;
            pieces_.push_back({pieces_[left.piece].offset, pair.length, left.piece, right.piece});
            left.piece = pieces_.size() - 1;
            left.length = pair.length;
            right.length = 0;
            // Unlinks the right symbol from both sides before new pairs are tried, as these must
            // see the new neighbours.
            left.next = right.next;
            if (right.next != NONE) symbols_[right.next].prev = pair.left;
            try_add_pair(left.prev, pair.left);
            try_add_pair(pair.left, left.next);
        }
    }

    void emit(size_t piece_index) {
        stack_.assign(1, piece_index);
        while (!stack_.empty()) {
            const Piece piece = pieces_[stack_.back()];
            stack_.pop_back();
            if (const Token* token = find_token(piece.offset, piece.length)) {
                out_.push_back(*token);
            } else if (piece.left != NONE) {
                // The right half goes on first so that the left one is popped first and tokens
                // come out in text order. The explicit stack avoids recursion.
                stack_.push_back(piece.right);
                stack_.push_back(piece.left);
            } else {
                emit_bytes(text_.substr(piece.offset, piece.length));
            }
        }
    }

    void emit_bytes(std::string_view bytes) {
        for (char c : bytes) {
            const Token token = byte_token(static_cast<unsigned char>(c));
            // A byte with no token of its own is dropped when the vocabulary has no unknown token
            // either.
            if (token != TOKEN_NULL) out_.push_back(token);
        }
    }

    // "<0xXX>", else the one-byte text, else the unknown token.
    Token byte_token(unsigned char byte) {
        // A reference into the cache, so the assignment below stores the result for later uses of
        // this byte; 0x0A is looked up as "<0x0A>".
        Token& cached = byte_tokens_[byte];
        if (cached != UNSEEN) return cached;
        char hex[8];
        std::snprintf(hex, sizeof hex, "<0x%02X>", unsigned(byte));
        auto it = vocab_.text_to_id.find(hex);
        if (it == vocab_.text_to_id.end()) it = vocab_.text_to_id.find(std::string(1, char(byte)));
        cached = it != vocab_.text_to_id.end() ? it->second : vocab_.unk;
        return cached;
    }

    const Vocab& vocab_;
    std::string_view text_;
    std::vector<Token>& out_;
    std::vector<Piece> pieces_;
    std::vector<Symbol> symbols_;
    std::priority_queue<Pair, std::vector<Pair>, PairOrder> queue_;
    std::vector<size_t> stack_;
    std::array<Token, 256> byte_tokens_;
};

std::vector<Token> tokenize_ids(const Vocab& vocab, std::string_view text, bool add_special, bool parse_special) {
    std::vector<Token> out;
    if (add_special && vocab.add_bos && vocab.bos != TOKEN_NULL) out.push_back(vocab.bos);
    // Starts as true so that text at the very beginning gets the space prefix, like text right
    // after a special token.
    bool previous_special = true;
    for (const Fragment& fragment : partition(vocab, text, parse_special)) {
        if (fragment.token != TOKEN_NULL) {
            out.push_back(fragment.token);
            previous_special = true;
            continue;
        }
        const bool space_prefix = vocab.add_space_prefix && previous_special;
        const std::string escaped = escape_spaces(text.substr(fragment.offset, fragment.length), space_prefix);
        // The merger views escaped, which lives until the end of this iteration, and appends
        // straight to out.
        SpmMerger(vocab, escaped, out).run();
        previous_special = false;
    }
    if (add_special && vocab.add_eos && vocab.eos != TOKEN_NULL) out.push_back(vocab.eos);
    return out;
}

}  // namespace

// Returns the number of tokens written, or the negated number needed when the buffer is too small
// or null, so callers can size it with a first call. INT32_MIN signals an error.
int32_t tokenize(const Vocab* vocab, const char* text, int32_t text_len, Token* tokens, int32_t n_tokens_max,
                 bool add_special, bool parse_special) {
    if (!vocab || vocab->type == VocabType::NONE) {
        LM_LOG_ERROR("tokenize: the vocabulary has no tokenizer");
        return INT32_MIN;
    }
    if (text_len < 0 || (!text && text_len > 0)) {
        LM_LOG_ERROR("tokenize: invalid text (length %d%s)", text_len, text ? "" : ", null pointer");
        return INT32_MIN;
    }
    std::vector<Token> ids;
    try {
        ids = tokenize_ids(*vocab, std::string_view(text ? text : "", size_t(text_len)), add_special, parse_special);
    } catch (const std::exception& e) {
        LM_LOG_ERROR("tokenize: %s", e.what());
        return INT32_MIN;
    }
    // Keeps the count representable; its negation is then at least -INT32_MAX and cannot be
    // confused with the error value.
    if (ids.size() > size_t(INT32_MAX)) {
        LM_LOG_ERROR("tokenize: %zu tokens do not fit an int32 count", ids.size());
        return INT32_MIN;
    }
    const int32_t n = int32_t(ids.size());
    if (n > n_tokens_max || (n > 0 && !tokens)) return -n;
    std::copy(ids.begin(), ids.end(), tokens);
    return n;
}

}  // namespace lm
