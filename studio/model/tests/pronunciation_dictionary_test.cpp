/*
 * Checks how a list of pronunciation rules rewrites text, and how a rule is stored as JSON.
 * PronunciationRule::apply takes the rules in list order and hands each one the text left by the
 * rule before it, so order is part of a dictionary's meaning. The built-in list is tested for its
 * content and matching, while hand-made rules cover the flags, literal treatment of special
 * characters and edits between calls. Expected strings are compared exactly, so spacing and
 * punctuation around a match count too.
 */
#include <gtest/gtest.h>

#include <QSet>
#include <functional>

#include "model/json_codec.h"
#include "model/pronunciation_rule.h"

namespace {

using Rules = std::vector<PronunciationRule>;

// The Burmese replacements are written as UTF-16 code units, so the order of the combining signs
// is explicit. The comparisons below are by code unit, and a different order that looks the same
// on screen would fail.
const QString ai = QString::fromUtf16(u"\u1021\u1031\u1021\u102D\u102F\u1004\u103A");
const QString doctor = QString::fromUtf16(u"\u1012\u1031\u102B\u1000\u103A\u1010\u102C");
const QString mac = QString::fromUtf16(u"\u1019\u1000\u103A\u1001\u103A");

QString withDefaults(const QString& text) { return PronunciationRule::apply(PronunciationRule::defaultRules(), text); }

// Leaves id and isEnabled at their initial values. The tests rely on such a rule being switched
// on.
PronunciationRule rule(const QString& word, const QString& replacement, bool wholeWord, bool caseSensitive = false) {
    return PronunciationRule{
        .word = word, .replacement = replacement, .matchWholeWord = wholeWord, .caseSensitive = caseSensitive};
}

TEST(PronunciationDictionary, DefaultRulesAreTheTwelveBuiltIns) {
    const Rules& rules = PronunciationRule::defaultRules();
    ASSERT_EQ(rules.size(), 12u);
    QStringList words;
    // A set drops duplicates, so its size equals the number of rules only when no two built-ins
    // share an id.
    QSet<QUuid> ids;
    for (const PronunciationRule& r : rules) {
        words.append(r.word);
        ids.insert(r.id);
        EXPECT_TRUE(r.isEnabled);
        EXPECT_FALSE(r.caseSensitive);
        // "Dr." is the one built-in that matches anywhere. As a whole word it would miss
        // "DR.Smith", where a letter follows the full stop directly.
        EXPECT_EQ(r.matchWholeWord, r.word != QStringLiteral("Dr."));
    }
    EXPECT_EQ(words.join(QLatin1Char(',')),
              QStringLiteral("AI,Dr.,TTS,GPU,CPU,App,Mac,ElevenLabs,ChatGPT,OpenAI,iOS,API"));
    EXPECT_EQ(ids.size(), 12);
    EXPECT_EQ(&PronunciationRule::defaultRules(), &rules);  // built once
    EXPECT_EQ(rules[0].replacement, ai);
    // Positions 7 and 10 are ElevenLabs and iOS in the word list above. Comparing code points
    // makes a failure show which sign differs, which rendered Burmese text would hide.
    EXPECT_EQ(rules[7].replacement.toUcs4(),
              (QList<uint>{0x1021, 0x102E, 0x101C, 0x1032, 0x1017, 0x1004, 0x103A, 0x1038, 0x101C, 0x1000, 0x103A,
                           0x1018, 0x103A, 0x1005, 0x103A}));
    EXPECT_EQ(rules[10].replacement.toUcs4(), (QList<uint>{0x1021, 0x102D, 0x102F, 0x1004, 0x103A, 0x1021, 0x102D,
                                                           0x102F, 0x1021, 0x1000, 0x103A, 0x1005, 0x103A}));
}

TEST(PronunciationDictionary, BuiltInRulesMatchWholeWordsInAnyCase) {
    struct Case {
        QString text;
        QString expected;
    };
    // A whole word must be bordered by white space, punctuation or an end of the text. Brackets,
    // commas, hyphens and full stops therefore allow a match, while the letters in "AIs", "xAI"
    // and "MacBook" prevent it. "$" is a currency symbol in Unicode and not punctuation, so "$AI"
    // stays as it is.
    const std::vector<Case> cases = {
        {QStringLiteral("The AI speaks"), QStringLiteral("The ") + ai + QStringLiteral(" speaks")},
        {QStringLiteral("ai and Ai"), ai + QStringLiteral(" and ") + ai},
        {QStringLiteral("AIs and MacBook"), QStringLiteral("AIs and MacBook")},
        {QStringLiteral("(AI), AI- AI"),
         QStringLiteral("(") + ai + QStringLiteral("), ") + ai + QStringLiteral("- ") + ai},
        {QStringLiteral("$AI xAI"), QStringLiteral("$AI xAI")},
        {QStringLiteral("Mac."), mac + QStringLiteral(".")},
        {QStringLiteral("Ask DR.Smith or dr. Who"),
         QStringLiteral("Ask ") + doctor + QStringLiteral("Smith or ") + doctor + QStringLiteral(" Who")},
    };
    for (const Case& c : cases) EXPECT_EQ(withDefaults(c.text), c.expected) << c.text.toStdString();
}

TEST(PronunciationDictionary, TreatsWordsAndReplacementsLiterally) {
    // Holds group references in two notations and ends in a backslash. If it reached a regular
    // expression engine unescaped, it would insert matched text or be rejected as a template.
    const QString replacement = QStringLiteral("$1 \\1 $0\\");
    for (bool wholeWord : {true, false}) {
        // The word is full of pattern characters: unescaped, its dot would also match the "x" in
        // "axb". The second rule runs on the first one's output, so the replacement contains $1
        // and $0 but not $2, which that rule would turn into "two".
        const Rules rules = {rule(QStringLiteral("a.b (c)*"), replacement, wholeWord),
                             rule(QStringLiteral("$2"), QStringLiteral("two"), wholeWord)};
        EXPECT_EQ(PronunciationRule::apply(rules, QStringLiteral("a.b (c)* axb (c) $2")),
                  replacement + QStringLiteral(" axb (c) two"))
            << wholeWord;
    }
}

TEST(PronunciationDictionary, HonoursFlagsAndOrder) {
    struct Case {
        const char* name;
        Rules rules;
        QString text;
        QString expected;
    };
    const PronunciationRule off{
        .word = QStringLiteral("cat"), .replacement = QStringLiteral("dog"), .isEnabled = false};
    // The white-space word occurs exactly in its text and still changes nothing: trimming leaves
    // it empty, and an empty word is skipped. Trimming also removes U+2028, but the replacement
    // keeps its spaces, hence " dog , bobcat". In the chained case "one" becomes "two" and then
    // "three" in one call. In "aaa" the first two letters become "b", and the search goes on after
    // them, leaving "ba".
    const std::vector<Case> cases = {
        {"no rules", {}, QStringLiteral("AI stays"), QStringLiteral("AI stays")},
        {"switched off", {off}, QStringLiteral("cat"), QStringLiteral("cat")},
        {"white-space word",
         {rule(QStringLiteral(" \n\t"), QStringLiteral("x"), false)},
         QStringLiteral("a \n\t b"),
         QStringLiteral("a \n\t b")},
        {"word trimmed, replacement not",
         {rule(QStringLiteral("\u2028 cat \n"), QStringLiteral(" dog "), true)},
         QStringLiteral("cat, bobcat"),
         QStringLiteral(" dog , bobcat")},
        {"case sensitive",
         {rule(QStringLiteral("Cat"), QStringLiteral("x"), true, true)},
         QStringLiteral("cat Cat CAT"),
         QStringLiteral("cat x CAT")},
        {"anywhere, case sensitive",
         {rule(QStringLiteral("at"), QStringLiteral("@"), false, true)},
         QStringLiteral("cat AT"),
         QStringLiteral("c@ AT")},
        {"anywhere, ignoring case",
         {rule(QStringLiteral("at"), QStringLiteral("@"), false)},
         QStringLiteral("cAt AT"),
         QStringLiteral("c@ @")},
        {"chained",
         {rule(QStringLiteral("one"), QStringLiteral("two"), true),
          rule(QStringLiteral("two"), QStringLiteral("three"), true)},
         QStringLiteral("one"),
         QStringLiteral("three")},
        {"no overlaps",
         {rule(QStringLiteral("aa"), QStringLiteral("b"), false)},
         QStringLiteral("aaa"),
         QStringLiteral("ba")},
    };
    for (const Case& c : cases) EXPECT_EQ(PronunciationRule::apply(c.rules, c.text), c.expected) << c.name;
}

// The same dictionary, edited between uses, is applied as it stands after each edit.
TEST(PronunciationDictionary, EachEditOfTheDictionaryTakesEffect) {
    Rules rules = {rule(QStringLiteral("cat"), QStringLiteral("dog"), true)};
    const QString text = QStringLiteral("cat Cat concat");
    // The edits add up: each one changes the rule as the previous ones left it, while the text is
    // the same every time. Once case matters and whole words do not, "cat Cat concat" gives "dog
    // Cat condog". With "con" as the word and "$0" as the replacement it gives "cat Cat $0cat".
    // Anything remembered from an earlier call has to give way to a change in any of these fields.
    const std::vector<std::pair<std::function<void(PronunciationRule&)>, QString>> edits = {
        {[](PronunciationRule&) {}, QStringLiteral("dog dog concat")},
        {[](PronunciationRule& r) { r.caseSensitive = true; }, QStringLiteral("dog Cat concat")},
        {[](PronunciationRule& r) { r.matchWholeWord = false; }, QStringLiteral("dog Cat condog")},
        {[](PronunciationRule& r) { r.replacement = QStringLiteral("$0"); }, QStringLiteral("$0 Cat con$0")},
        {[](PronunciationRule& r) { r.word = QStringLiteral("con"); }, QStringLiteral("cat Cat $0cat")},
        {[](PronunciationRule& r) { r.isEnabled = false; }, text},
        {[](PronunciationRule& r) { r.isEnabled = true; }, QStringLiteral("cat Cat $0cat")},
    };
    for (const auto& [edit, expected] : edits) {
        edit(rules.front());
        EXPECT_EQ(PronunciationRule::apply(rules, text), expected);
        // Applies a different dictionary between two uses of the edited one. Neither may be
        // answered with the other's rules.
        EXPECT_EQ(withDefaults(QStringLiteral("Dr. Tev")), doctor + QStringLiteral(" Tev"));
    }
}

TEST(PronunciationDictionary, JsonRoundTripNeedsAllSixKeys) {
    const PronunciationRule original = rule(QStringLiteral("Dr."), QStringLiteral("$1"), false, true);
    const QJsonObject json = original.toJson();
    // QJsonObject returns its keys sorted, so this list is alphabetical and says nothing about the
    // order of the fields.
    EXPECT_EQ(json.keys(), (QStringList{"caseSensitive", "id", "isEnabled", "matchWholeWord", "replacement", "word"}));
    EXPECT_EQ(PronunciationRule::fromJson(json), original);
    QJsonObject extra = json;
    // A key the decoder does not know is ignored and does not make the rule unreadable.
    extra.insert(QStringLiteral("future"), 1);
    EXPECT_EQ(PronunciationRule::fromJson(extra), original);
    for (const QString& key : json.keys()) {
        // Starts again from the complete object, so exactly one key is absent each time. Even the
        // flags have no fallback when decoding.
        QJsonObject missing = json;
        missing.remove(key);
        EXPECT_THROW(PronunciationRule::fromJson(missing), JsonDecodingError) << key.toStdString();
    }
}

}  // namespace
