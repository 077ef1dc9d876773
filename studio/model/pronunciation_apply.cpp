#include "model/pronunciation_rule.h"

#include "model/text_util.h"

namespace {

// Whole words stand between the text's ends, white space and punctuation; anything else is part of a longer word.
QString wholeWordPattern(const QString& word) {
    return QStringLiteral("(?<=^|[\\s\\p{P}])") + TextUtil::escapedPattern(word) + QStringLiteral("(?=[\\s\\p{P}]|$)");
}

// Both modes go through a literal pattern and template, so metacharacters and "$1" never act as syntax.
QString applyRule(const PronunciationRule& rule, const QString& text) {
    const QString word = TextUtil::trimmed(rule.word);
    if (word.isEmpty()) return text;
    const QString pattern = rule.matchWholeWord ? wholeWordPattern(word) : TextUtil::escapedPattern(word);
    return TextUtil::replaceAll(pattern, text, TextUtil::escapedTemplate(rule.replacement),
                                {.caseInsensitive = !rule.caseSensitive})
        .value_or(text);
}

}  // namespace

QString PronunciationRule::apply(const std::vector<PronunciationRule>& rules, const QString& text) {
    QString result = text;
    for (const PronunciationRule& rule : rules) {
        if (rule.isEnabled) result = applyRule(rule, result);
    }
    return result;
}
