#include "model/safe_file_name.h"

#include <vector>

#include "model/text_util.h"

namespace {

constexpr qsizetype kMaxCharacters = 100;
// Linux allows 255 bytes per name; the exports add up to about twenty more ("01-", "-audiogram.mp4").
constexpr qsizetype kMaxBytes = 200;

qsizetype utf8Size(const QString& text, qsizetype from, qsizetype to) {
    return text.mid(from, to - from).toUtf8().size();
}

// The longest prefix ending at one of the boundaries whose UTF-8 form fits maxBytes.
qsizetype fittingEnd(const QString& text, const std::vector<qsizetype>& boundaries, qsizetype maxBytes) {
    qsizetype end = 0;
    qsizetype bytes = 0;
    for (size_t i = 1; i < boundaries.size(); ++i) {
        bytes += utf8Size(text, boundaries[i - 1], boundaries[i]);
        if (bytes > maxBytes) break;
        end = boundaries[i];
    }
    return end;
}

std::vector<qsizetype> codePointBoundaries(const QString& text) {
    std::vector<qsizetype> boundaries{0};
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!(text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())) {
            boundaries.push_back(i + 1);
        }
    }
    return boundaries;
}

// Cut at a character boundary; a single character too long on its own is cut between its code points.
QString withinBytes(const QString& text, qsizetype maxBytes) {
    if (text.toUtf8().size() <= maxBytes) return text;
    const qsizetype end = fittingEnd(text, TextUtil::characterBoundaries(text), maxBytes);
    if (end > 0) return text.left(end);
    return text.left(fittingEnd(text, codePointBoundaries(text), maxBytes));
}

bool isSeparator(QChar c) { return c == u'/' || c == u'\\' || c == u':' || c == QChar(0) || c == u'\n' || c == u'\r'; }

}  // namespace

QString safeFileName(const QString& title) {
    QString name = title;
    for (QChar& c : name) {
        if (isSeparator(c)) c = u'-';
    }
    name = TextUtil::trimmed(name);
    if (name.isEmpty()) return QStringLiteral("Voiceover");
    return withinBytes(TextUtil::characterPrefix(name, kMaxCharacters), kMaxBytes);
}
