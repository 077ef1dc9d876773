/*
 * Splits a script into speech and pauses by walking the tag matches in order, with a cursor at the
 * end of the last tag.
 */
#include "model/pause_tag_parser.h"

#include <algorithm>

#include "model/text_util.h"

namespace PauseTagParser {

namespace {

// Compiled once per process; the pattern is a constant ICU accepts.
const TextUtil::Regex& tagRegex() {
    static const TextUtil::Regex regex = *TextUtil::Regex::compile(pattern(), {.caseInsensitive = true});
    return regex;
}

void appendSpeech(std::vector<ScriptPart>& parts, const QString& piece) {
    const QString text = TextUtil::trimmed(piece);
    if (!text.isEmpty()) parts.push_back(ScriptPart::speech(text));
}

}  // namespace

const QString& pattern() {
    static const QString tag = QStringLiteral("\\[pause:?\\s*([0-9]+(?:\\.[0-9]+)?)\\s*s?\\]");
    return tag;
}

// For "Hi [pause 20s] there" the tag spans 3 to 14: speech "Hi", a pause cut from 20 to 10, then
// speech "there" from the tail.
std::vector<ScriptPart> parse(const QString& text) {
    std::vector<ScriptPart> parts;
    qsizetype cursor = 0;
    const std::vector<TextUtil::RegexMatch> matches = tagRegex().findAll(text);
    for (const TextUtil::RegexMatch& match : matches) {
        if (cursor < match.start) appendSpeech(parts, text.mid(cursor, match.start - cursor));
        // An overlong number reads as infinity and is clamped like any other long pause.
        const double seconds = match.groups.at(0).value_or(QString()).toDouble();
        if (seconds > 0) parts.push_back(ScriptPart::pause(std::clamp(seconds, minimumPause, maximumPause)));
        cursor = match.end;
    }
    if (cursor < text.size()) appendSpeech(parts, text.mid(cursor));
    // Blank text still gives an empty list, because appendSpeech drops what trims to nothing.
    if (parts.empty()) appendSpeech(parts, text);
    return parts;
}

// The space keeps neighbours apart: "a[pause 1s]b" becomes "a b". If the replacement fails, the
// text keeps its tags.
QString cleanTextWithoutTags(const QString& text) {
    return TextUtil::trimmed(tagRegex().replaceAll(text, QStringLiteral(" ")).value_or(text));
}

}  // namespace PauseTagParser
