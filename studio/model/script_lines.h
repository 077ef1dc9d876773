// Line handling shared by the dialogue and document parsers.
#pragma once

#include <QString>
#include <QStringList>

namespace ScriptLines {

// U+000A to U+000D, U+0085, U+2028 and U+2029.
bool isNewline(QChar c);
// The text cut at every newline character; a carriage return and line feed leave an empty line between them.
QStringList split(const QString& text);
// Removes Unicode space separators and tabs at both ends, leaving newlines.
QString trimmedSpaces(const QString& text);

}  // namespace ScriptLines
