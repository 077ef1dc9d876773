/*
 * Builds one folded record per history entry and answers searches against it by entry position.
 * update() fills the records, with names held once in a shared list that each record points into
 * by index; found() then compares a search with the script and both names. So update() must have
 * run for the current history before found() is asked, and the search must have gone through
 * folded() too.
 */
#include "ui/pages/history_search_texts.h"

#include <QHash>
#include <utility>

QString HistorySearchTexts::folded(QStringView text) {
    QString result(text.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(result.data());
    const char16_t* in = text.utf16();
    // Mostly plain ASCII, which a loop without branches folds quickly.
    char16_t bits = 0;
    // The OR of all units stays below 0x80 only if no unit reaches it, so one test clears the
    // whole text.
    for (qsizetype i = 0; i < text.size(); ++i) bits |= in[i];
    if (bits < 0x80) {
        // The cast wraps units below 'A' to large values, so one comparison tests both ends: 'C'
        // gives 2 and becomes 'c', '[' gives 26 and stays, '0' gives 65519 and stays.
        for (qsizetype i = 0; i < text.size(); ++i) out[i] = in[i] + (char16_t(in[i] - u'A') < 26 ? 32 : 0);
        return result;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = in[i];
        // A surrogate without its partner falls to the branch below and takes one unit, so the
        // length is kept.
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && QChar::isLowSurrogate(in[i + 1])) {
            const char32_t letter = QChar::toCaseFolded(QChar::surrogateToUcs4(unit, in[i + 1]));
            out[i] = QChar::highSurrogate(letter);
            out[++i] = QChar::lowSurrogate(letter);
        } else {
            out[i] = char16_t(QChar::toCaseFolded(char32_t(unit)));
        }
    }
    return result;
}

void HistorySearchTexts::update(const std::vector<HistoryEntry>& entries, std::uint64_t revision) {
    if (revision_ == revision) return;
    revision_ = revision;
    texts_.clear();
    texts_.reserve(entries.size());
    names_.clear();
    // The entries share the strings of their names: one fold per string, found by where it lies.
    QHash<std::pair<const QChar*, qsizetype>, std::uint32_t> nameAt;
    const auto name = [this, &nameAt](const QString& text) {
        const std::pair where(text.constData(), text.size());
        auto found = nameAt.constFind(where);
        if (found == nameAt.constEnd()) {
            found = nameAt.insert(where, std::uint32_t(names_.size()));
            names_.push_back(folded(text));
        }
        return *found;
    };
    for (const HistoryEntry& entry : entries) {
        texts_.push_back({folded(entry.take.text), name(entry.segmentName), name(entry.projectName)});
    }
}

bool HistorySearchTexts::holds(QStringView text, QStringView search) {
    const QChar first = search.front();
    // Negative when the search is longer than the text, which ends the loop at once. The search
    // may not be empty, since its front is read above.
    const qsizetype last = text.size() - search.size();
    for (qsizetype at = text.indexOf(first); at >= 0 && at <= last; at = text.indexOf(first, at + 1)) {
        if (text.sliced(at, search.size()) == search) return true;
    }
    return false;
}

bool HistorySearchTexts::found(std::uint32_t position, QStringView search) const {
    const Texts& texts = texts_[position];
    return holds(texts.script, search) || holds(names_[texts.segment], search) || holds(names_[texts.project], search);
}
