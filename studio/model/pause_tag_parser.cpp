#include "model/pause_tag_parser.h"

#include <algorithm>

#include "model/text_util.h"

namespace PauseTagParser {

namespace {

constexpr TextUtil::RegexOptions tagOptions{.caseInsensitive = true};

void appendSpeech(std::vector<ScriptPart>& parts, const QString& piece) {
    const QString text = TextUtil::trimmed(piece);
    if (!text.isEmpty()) parts.push_back(ScriptPart::speech(text));
}

}  // namespace

const QString& pattern() {
    static const QString tag = QStringLiteral("\\[pause:?\\s*([0-9]+(?:\\.[0-9]+)?)\\s*s?\\]");
    return tag;
}

std::vector<ScriptPart> parse(const QString& text) {
    std::vector<ScriptPart> parts;
    qsizetype cursor = 0;
    const auto matches = TextUtil::findAll(pattern(), text, tagOptions).value_or(std::vector<TextUtil::RegexMatch>{});
    for (const TextUtil::RegexMatch& match : matches) {
        if (cursor < match.start) appendSpeech(parts, text.mid(cursor, match.start - cursor));
        // An overlong number reads as infinity and is clamped like any other long pause.
        const double seconds = match.groups.at(0).value_or(QString()).toDouble();
        if (seconds > 0) parts.push_back(ScriptPart::pause(std::clamp(seconds, minimumPause, maximumPause)));
        cursor = match.end;
    }
    if (cursor < text.size()) appendSpeech(parts, text.mid(cursor));
    if (parts.empty()) appendSpeech(parts, text);
    return parts;
}

QString cleanTextWithoutTags(const QString& text) {
    return TextUtil::trimmed(TextUtil::replaceAll(pattern(), text, QStringLiteral(" "), tagOptions).value_or(text));
}

}  // namespace PauseTagParser
