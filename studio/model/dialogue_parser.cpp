/*
 * Turns a script into turns in one pass. parse trims each raw line, drops blank ones and offers
 * the rest to the bracket, parenthesis and colon forms in that order; the first that yields a
 * speaker wins. A form that does not fit returns nothing instead of failing, so text without a
 * speaker still lands in the result.
 */
#include "model/dialogue_parser.h"

#include <optional>

#include "model/script_lines.h"
#include "model/text_util.h"

namespace DialogueParser {

namespace {

// Keeps the rule that neither part of a turn is empty. A lone "[Anna]" is therefore no turn and is
// treated as plain text.
std::optional<DialogueLine> speakerLine(const QString& speaker, const QString& text) {
    if (speaker.isEmpty() || text.isEmpty()) return std::nullopt;
    return DialogueLine{.speaker = speaker, .text = text};
}

// "[Name] text", "[Name]: text" and the same with parentheses.
std::optional<DialogueLine> enclosedSpeaker(const QString& line, QChar open, QChar close) {
    if (!line.startsWith(open)) return std::nullopt;
    const qsizetype end = line.indexOf(close);
    if (end < 0) return std::nullopt;
    // Index 0 holds the opening sign, so end is at least 1 and the length never negative. "[Anna]:
    // Hi" has end 5: the name is "Anna", the rest ": Hi", then "Hi".
    const QString speaker = ScriptLines::trimmedSpaces(line.mid(1, end - 1));
    QString rest = ScriptLines::trimmedSpaces(line.mid(end + 1));
    if (rest.startsWith(QLatin1Char(':'))) rest = ScriptLines::trimmedSpaces(rest.mid(1));
    return speakerLine(speaker, rest);
}

// "Name: text" with fewer than four words before the first colon; web addresses are not names.
std::optional<DialogueLine> colonSpeaker(const QString& line) {
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    if (colon < 0) return std::nullopt;
    const QString name = ScriptLines::trimmedSpaces(line.left(colon));
    // Skipping empty parts keeps doubled spaces from counting as words.
    if (name.split(QLatin1Char(' '), Qt::SkipEmptyParts).size() >= 4) return std::nullopt;
    if (name.contains(QLatin1String("http"))) return std::nullopt;
    return speakerLine(name, ScriptLines::trimmedSpaces(line.mid(colon + 1)));
}

std::optional<DialogueLine> parseSpeakerLine(const QString& line) {
    // Enclosed forms go first; the colon form would read "[Anna]: Hi" as a speaker called
    // "[Anna]".
    if (auto bracketed = enclosedSpeaker(line, QLatin1Char('['), QLatin1Char(']'))) return bracketed;
    if (auto parenthesised = enclosedSpeaker(line, QLatin1Char('('), QLatin1Char(')'))) return parenthesised;
    return colonSpeaker(line);
}

}  // namespace

std::vector<DialogueLine> parse(const QString& script) {
    std::vector<DialogueLine> lines;
    for (const QString& raw : ScriptLines::split(script)) {
        const QString line = TextUtil::trimmed(raw);
        if (line.isEmpty()) continue;
        if (std::optional<DialogueLine> spoken = parseSpeakerLine(line)) {
            lines.push_back(*spoken);
        } else if (!lines.empty()) {
            // Appended in place, so that a long run of continuation lines takes linear time.
            lines.back().text += QLatin1Char(' ') + line;
        } else {
            lines.push_back(DialogueLine{.speaker = QStringLiteral("Narrator"), .text = line});
        }
    }
    return lines;
}

}  // namespace DialogueParser
