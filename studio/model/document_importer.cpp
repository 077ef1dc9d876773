/*
 * Cuts imported text into non-empty items, either by subtitle cue or by paragraph. Both entry
 * points turn CRLF into LF before they split, then trim the pieces and drop empty ones, so a blank
 * text gives an empty list.
 */
#include "model/document_importer.h"

#include <unicode/uchar.h>

#include <QList>
#include <QStringList>
#include <algorithm>

#include "model/script_lines.h"
#include "model/text_util.h"

namespace DocumentImporter {

namespace {

// Matches only bare line feeds, so the text must pass through withLineFeeds first: "\r\n\r\n" does
// not contain it.
const QString blockSeparator = QStringLiteral("\n\n");

QString withLineFeeds(const QString& text) {
    QString out = text;
    return out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

// Digits of any script count, judged by each user-perceived character's first scalar.
bool isNumeric(const QString& line) {
    const std::vector<qsizetype> bounds = TextUtil::characterBoundaries(line);
    return std::all_of(bounds.begin(), bounds.end() - 1, [&](qsizetype start) {
        // Two code units are enough for one scalar, even a surrogate pair.
        const UChar32 c = UChar32(QStringView(line).mid(start, 2).toUcs4().value(0));
        return u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
    });
}

bool isCueHeader(const QString& line) { return isNumeric(line) || line.contains(QLatin1String("-->")); }

// Every piece trimmed by the script trimming set, empty ones dropped.
std::vector<QString> trimmedPieces(const QStringList& pieces) {
    std::vector<QString> out;
    for (const QString& piece : pieces) {
        const QString text = TextUtil::trimmed(piece);
        if (!text.isEmpty()) out.push_back(text);
    }
    return out;
}

QString cueText(const QString& block) {
    QStringList lines;
    for (const QString& raw : ScriptLines::split(block)) {
        const QString line = ScriptLines::trimmedSpaces(raw);
        if (!line.isEmpty()) lines.append(line);
    }
    // A single line cannot hold both a header and text, so such a block gives no item.
    if (lines.size() < 2) return {};
    // Stops at the first line that is no header, so a number further down stays in the text. "7",
    // a timing line, "Hi" and "12" give "Hi 12".
    const auto text = std::find_if_not(lines.cbegin(), lines.cend(), isCueHeader);
    return TextUtil::trimmed(QStringList(text, lines.cend()).join(QLatin1Char(' ')));
}

}  // namespace

std::vector<QString> parseSRT(const QString& text) {
    QString content = withLineFeeds(text);
    // Left in place, the mark would make the first cue number look like text, and the number and
    // timing would enter the item.
    if (content.startsWith(QChar(0xFEFF))) content.remove(0, 1);
    std::vector<QString> items;
    for (const QString& block : content.split(blockSeparator)) {
        const QString item = cueText(block);
        if (!item.isEmpty()) items.push_back(item);
    }
    return items;
}

std::vector<QString> parseText(const QString& text) {
    const QString content = withLineFeeds(text);
    std::vector<QString> paragraphs = trimmedPieces(content.split(blockSeparator));
    // Counted after empty pieces are gone: "A\nB\n\n" is one paragraph and falls through to the
    // items "A" and "B".
    if (paragraphs.size() > 1) return paragraphs;
    return trimmedPieces(ScriptLines::split(content));
}

}  // namespace DocumentImporter
