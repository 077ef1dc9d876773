/*
 * Holds an edited text to a limit by trimming only what the edit inserted. afterEdit() finds the
 * inserted run by comparing the texts from both ends, and keptLength() decides how much of it fits
 * between the unchanged ends. Positions and lengths are in UTF-16 code units, while the limit and
 * the counts held against it are in characters.
 */
#include "ui/kit/character_limit.h"

#include <algorithm>
#include <vector>

#include "model/text_util.h"

namespace CharacterLimit {

qsizetype keptLength(const QString& head, const QString& inserted, const QString& tail, qsizetype limit,
                     qsizetype charactersBefore) {
    // The joined text is counted, not its pieces, since an inserted combining mark can merge with
    // the character before it and add nothing.
    const auto count = [&](qsizetype length) { return TextUtil::characterCount(head + inserted.left(length) + tail); };
    const qsizetype whole = count(inserted.size());
    // With a limit of 10, an edit that takes 12 characters to 11 is still kept whole.
    if (whole <= limit || whole <= charactersBefore) return inserted.size();
    // The longest run of whole characters that fits; the count grows with every character taken.
    const std::vector<qsizetype> boundaries = TextUtil::characterBoundaries(inserted);
    const auto fits = std::partition_point(boundaries.begin(), boundaries.end(),
                                           [&](qsizetype boundary) { return count(boundary) <= limit; });
    return fits == boundaries.begin() ? 0 : *(fits - 1);
}

Result afterEdit(const QString& before, const QString& after, qsizetype limit) {
    const qsizetype shortest = std::min(before.size(), after.size());
    qsizetype head = 0;
    while (head < shortest && before[head] == after[head]) ++head;
    // Two different emoji can share their first surrogate; stepping back puts the whole pair into
    // the inserted run.
    if (head > 0 && after[head - 1].isHighSurrogate()) --head;
    // The tail may not reach into the head, or repeated letters would count twice: "aa" to "aaa"
    // gives head 2, tail 0 and one inserted letter.
    qsizetype tail = 0;
    while (tail < shortest - head && before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) ++tail;
    if (tail > 0 && after[after.size() - tail].isLowSurrogate()) --tail;

    const QString inserted = after.mid(head, after.size() - head - tail);
    const qsizetype kept = keptLength(after.left(head), inserted, after.right(tail), limit,
                                      TextUtil::characterCount(before));
    if (kept == inserted.size()) return {after, head + kept};
    return {after.left(head) + inserted.left(kept) + after.right(tail), head + kept};
}

}  // namespace CharacterLimit
