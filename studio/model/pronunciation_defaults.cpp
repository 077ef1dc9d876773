/*
 * Builds the default dictionary from UTF-16 literals on first use and shares that one list by
 * reference. A small helper turns each pair into an enabled rule that ignores case, so a row
 * states only the word, its replacement and, where needed, the matching mode.
 */
#include "model/pronunciation_rule.h"

namespace {

// English technical terms and names written in Burmese script as they are said.
std::vector<PronunciationRule> builtInRules() {
    // The id is left to its default initialiser, so a rule's id is random and differs from one run
    // to the next.
    const auto rule = [](const char16_t* word, const char16_t* replacement, bool wholeWord = true) {
        return PronunciationRule{.word = QString::fromUtf16(word),
                                 .replacement = QString::fromUtf16(replacement),
                                 .isEnabled = true,
                                 .matchWholeWord = wholeWord,
                                 .caseSensitive = false};
    };
    // Whole-word matching keeps "App" out of "Apple". It also needs white space, punctuation or
    // the text's end after the word, so "Dr." is matched anywhere to catch "Dr.X" as well.
    return {
        rule(u"AI", u"\u1021\u1031\u1021\u102D\u102F\u1004\u103A"),
        rule(u"Dr.", u"\u1012\u1031\u102B\u1000\u103A\u1010\u102C", false),
        rule(u"TTS", u"\u1010\u102E\u1010\u102E\u1021\u1000\u103A\u1005\u103A"),
        rule(u"GPU", u"\u1002\u103B\u102E\u1015\u102E\u101A\u1030"),
        rule(u"CPU", u"\u1005\u102E\u1015\u102E\u101A\u1030"),
        rule(u"App", u"\u1021\u1000\u103A\u1015\u103A"),
        rule(u"Mac", u"\u1019\u1000\u103A\u1001\u103A"),
        rule(u"ElevenLabs",
             u"\u1021\u102E\u101C\u1032\u1017\u1004\u103A\u1038\u101C\u1000\u103A\u1018\u103A\u1005\u103A"),
        rule(u"ChatGPT", u"\u1001\u103B\u1000\u103A\u1002\u103B\u102E\u1015\u102E\u1010\u102E"),
        rule(u"OpenAI", u"\u1021\u102D\u102F\u1015\u1014\u103A\u1021\u1031\u1021\u102D\u102F\u1004\u103A"),
        rule(u"iOS", u"\u1021\u102D\u102F\u1004\u103A\u1021\u102D\u102F\u1021\u1000\u103A\u1005\u103A"),
        rule(u"API", u"\u1021\u1031\u1015\u102E\u1021\u102D\u102F\u1004\u103A"),
    };
}

}  // namespace

const std::vector<PronunciationRule>& PronunciationRule::defaultRules() {
    static const std::vector<PronunciationRule> rules = builtInRules();
    return rules;
}
