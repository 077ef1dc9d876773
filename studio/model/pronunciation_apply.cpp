#include "model/pronunciation_rule.h"

#include "model/text_util.h"

namespace {

// Whole words stand between the text's ends, white space and punctuation; anything else is part of a longer word.
QString wholeWordPattern(const QString& word) {
    return QStringLiteral("(?<=^|[\\s\\p{P}])") + TextUtil::escapedPattern(word) + QStringLiteral("(?=[\\s\\p{P}]|$)");
}

// One enabled rule, ready to apply. Both modes go through a literal pattern and template, so metacharacters and
// "$1" never act as syntax. A pattern ICU refuses leaves the text as it is.
struct CompiledRule {
    std::optional<TextUtil::Regex> pattern;
    QString replacementTemplate;
};

std::vector<CompiledRule> compile(const std::vector<PronunciationRule>& rules) {
    std::vector<CompiledRule> compiled;
    for (const PronunciationRule& rule : rules) {
        const QString word = TextUtil::trimmed(rule.word);
        if (!rule.isEnabled || word.isEmpty()) continue;
        const QString pattern = rule.matchWholeWord ? wholeWordPattern(word) : TextUtil::escapedPattern(word);
        compiled.push_back({TextUtil::Regex::compile(pattern, {.caseInsensitive = !rule.caseSensitive}),
                            TextUtil::escapedTemplate(rule.replacement)});
    }
    return compiled;
}

// Compiling the expressions costs far more than applying them, and the studio applies the same dictionary to every
// segment on every change: they are compiled again only when the dictionary differs from the last one. Each thread
// keeps its own.
const std::vector<CompiledRule>& compiled(const std::vector<PronunciationRule>& rules) {
    struct Cache {
        std::vector<PronunciationRule> rules;
        std::vector<CompiledRule> compiled;
        bool filled = false;
    };
    thread_local Cache cache;
    if (!cache.filled || cache.rules != rules) {
        cache.compiled = compile(rules);
        cache.rules = rules;
        cache.filled = true;
    }
    return cache.compiled;
}

}  // namespace

QString PronunciationRule::apply(const std::vector<PronunciationRule>& rules, const QString& text) {
    QString result = text;
    for (const CompiledRule& rule : compiled(rules)) {
        if (!rule.pattern) continue;
        result = rule.pattern->replaceAll(result, rule.replacementTemplate).value_or(result);
    }
    return result;
}
