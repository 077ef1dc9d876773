/*
 * Divides text into user-perceived characters, groups them into words, and packs the words in
 * order into chunks. Positions stay cluster indices until piece copies text out, so no cluster is
 * split. Text with no words gives no chunks.
 */
#include "model/script_chunks.h"

#include <unicode/uchar.h>

#include <QList>
#include <algorithm>

#include "model/text_util.h"

namespace ScriptChunks {

namespace {

// A word as a run of clusters [first, last) of the text.
struct Word {
    size_t first;
    size_t last;
    qsizetype length() const { return qsizetype(last - first); }
};

// A cluster counts as white space by its first scalar, so a combining mark after a space is white space too.
bool isWhiteSpaceCluster(const QString& text, qsizetype start) {
    // Two UTF-16 units are enough to hold a surrogate pair; value(0) takes just the first scalar.
    return u_isUWhiteSpace(UChar32(QStringView(text).mid(start, 2).toUcs4().value(0)));
}

std::vector<Word> words(const QString& text, const std::vector<qsizetype>& bounds) {
    std::vector<Word> out;
    for (size_t i = 0; i + 1 < bounds.size(); ++i) {
        if (isWhiteSpaceCluster(text, bounds[i])) continue;
        // A white-space cluster leaves a gap in the indices, so "a b" gives [0, 1) and [2, 3).
        if (!out.empty() && out.back().last == i) {
            out.back().last = i + 1;
        } else {
            out.push_back({i, i + 1});
        }
    }
    return out;
}

}  // namespace

std::vector<QString> split(const QString& text, qsizetype limit) {
    const std::vector<qsizetype> bounds = TextUtil::characterBoundaries(text);
    const auto piece = [&](size_t first, size_t last) { return text.mid(bounds[first], bounds[last] - bounds[first]); };
    std::vector<QString> chunks;
    QString current;
    qsizetype currentLength = 0;
    const auto flush = [&] {
        if (!current.isEmpty()) chunks.push_back(current);
        current.clear();
        currentLength = 0;
    };
    for (const Word& word : words(text, bounds)) {
        if (word.length() > limit) {
            // The pending chunk goes out first to keep the order. With a limit of 180, a word of
            // 400 becomes 180, 180 and 40, and the next word does not join the 40.
            flush();
            for (size_t first = word.first; first < word.last; first += size_t(limit)) {
                chunks.push_back(piece(first, std::min(first + size_t(limit), word.last)));
            }
        } else if (currentLength + word.length() + 1 > limit) {
            // The 1 is the joining space: with a limit of 10, words of 5 and 4 share a chunk,
            // while 5 and 5 do not.
            flush();
            current = piece(word.first, word.last);
            currentLength = word.length();
        } else {
            if (!current.isEmpty()) {
                current += QLatin1Char(' ');
                ++currentLength;
            }
            current += piece(word.first, word.last);
            currentLength += word.length();
        }
    }
    flush();
    return chunks;
}

}  // namespace ScriptChunks
