// Turning the text of an imported file into script items, one segment each.
#pragma once

#include <QString>
#include <vector>

namespace DocumentImporter {

// Shown when an import yields no item.
inline const QString noReadableTextMessage = QStringLiteral("No readable text found in this file.");

// One item per subtitle cue: the cue's text lines joined by spaces, without its number and timing. Blocks are
// separated by an empty line; a leading byte-order mark is ignored.
std::vector<QString> parseSRT(const QString& text);

// One item per paragraph when there are several, otherwise one per non-empty line; nothing for a blank text.
std::vector<QString> parseText(const QString& text);

}  // namespace DocumentImporter
