/*
 * Cuts text at newline characters and trims horizontal space, working one UTF-16 unit at a time.
 */
#include "model/script_lines.h"

namespace ScriptLines {

namespace {

// A tab is a control character to Unicode, not a space separator, so it is named here.
bool isSpace(QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; }

}  // namespace

bool isNewline(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

QStringList split(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isNewline(text[i])) continue;
        lines.append(text.mid(start, i - start));
        start = i + 1;
    }
    // The tail is added even when empty: "a\n" gives "a" and "".
    lines.append(text.mid(start));
    return lines;
}

QString trimmedSpaces(const QString& text) {
    qsizetype begin = 0, end = text.size();
    while (begin < end && isSpace(text[begin])) ++begin;
    while (end > begin && isSpace(text[end - 1])) --end;
    return text.mid(begin, end - begin);
}

}  // namespace ScriptLines
