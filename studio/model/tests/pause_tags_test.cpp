/*
 * Checks the two steps that prepare a script for speaking: PauseTagParser separates speech from
 * pause tags, and ScriptChunks packs words into pieces of limited length. Both are compared with
 * literal results, mostly through tables, and both must measure Unicode text correctly, including
 * combining marks, Burmese and unusual spaces. The last test replaces fixed results with rules
 * that each chunk of a generated text must satisfy.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <limits>

#include "model/pause_tag_parser.h"
#include "model/script_chunks.h"
#include "model/text_util.h"

namespace {

using Parts = std::vector<ScriptPart>;
using Chunks = std::vector<QString>;

ScriptPart speech(const char* text) { return ScriptPart::speech(QString::fromUtf8(text)); }
ScriptPart pause(double seconds) { return ScriptPart::pause(seconds); }
QString repeated(const char* unit, int times) { return QString::fromUtf8(unit).repeated(times); }

struct ParseCase {
    const char* script;
    Parts expected;
};

TEST(PauseTagParser, AcceptsOnlyTheTagForms) {
    // The colon, the space and the unit are optional and case does not matter, but the number must
    // start with a digit and use a point. What does not match stays in the speech unchanged. One
    // literal is written in two pieces because a hex escape would otherwise swallow the digit 4.
    const std::vector<ParseCase> cases = {
        {"[pause 0.5s]", {pause(0.5)}},
        {"[pause: 1.2s]", {pause(1.2)}},
        {"[pause:2]", {pause(2)}},
        {"[PAUSE 3 S]", {pause(3)}},
        {"[pause2]", {pause(2)}},
        {"[pause\xC2\xA0" "4\xE2\x80\x83s]", {pause(4)}},  // a no-break space and an em space
        {"[pause .5s]", {speech("[pause .5s]")}},
        {"[pause 1,5s]", {speech("[pause 1,5s]")}},
        {"[pause 2 sec]", {speech("[pause 2 sec]")}},
        {"[pause -1s]", {speech("[pause -1s]")}},
    };
    for (const ParseCase& c : cases)
        EXPECT_EQ(PauseTagParser::parse(QString::fromUtf8(c.script)), c.expected) << c.script;
}

TEST(PauseTagParser, SplitsScriptsIntoSpeechAndClampedPauses) {
    // Lengths are clamped to between 0.05 and 10 seconds. A zero pause vanishes but still splits
    // the speech around it. If nothing would remain, as with a lone zero tag, the trimmed script
    // itself is returned as speech; white space alone gives no parts.
    const std::vector<ParseCase> cases = {
        {"Hello. [pause 0.5s] Middle part. [pause: 1.2s] Ending.",
         {speech("Hello."), pause(0.5), speech("Middle part."), pause(1.2), speech("Ending.")}},
        {"Long [pause 12s] short [pause 0.01s] end",
         {speech("Long"), pause(10), speech("short"), pause(0.05), speech("end")}},
        {"One [pause 0s] two [pause 0.0s] three", {speech("One"), speech("two"), speech("three")}},
        {"  [pause 0s]  ", {speech("[pause 0s]")}},
        {"[pause 2s]", {pause(2)}},
        {" \n\t\xE2\x80\xA8 ", {}},
        {"", {}},
        {"[pause 1s][pause 2s]", {pause(1), pause(2)}},
        {"\n  Before\xC2\xA0 [pause 1s]\tafter \n", {speech("Before"), pause(1), speech("after")}},
        {"\xE1\x80\x80\xE1\x80\xBC\xE1\x80\xAC [pause 1s] \xE1\x80\x80",
         {speech("\xE1\x80\x80\xE1\x80\xBC\xE1\x80\xAC"), pause(1), speech("\xE1\x80\x80")}},
    };
    for (const ParseCase& c : cases)
        EXPECT_EQ(PauseTagParser::parse(QString::fromUtf8(c.script)), c.expected) << c.script;
}

TEST(PauseTagParser, OverlongNumberIsTheLongestPause) {
    // 400 digits exceed the largest double, about 1.8e308. The tag must still be taken as a pause
    // and clamped to 10 seconds, not dropped or read as zero.
    EXPECT_EQ(PauseTagParser::parse(QStringLiteral("[pause ") + QString(400, QLatin1Char('9')) + QStringLiteral("s]")),
              Parts{pause(10)});
}

TEST(PauseTagParser, LongRunOfSpacesInATagHidesNoOtherTag) {
    // With a million spaces inside, the bracket is not accepted as a tag and stays in the speech
    // with all its spaces. The point is that the ordinary tag after it is still found.
    const QString broken = QStringLiteral("a [pause ") + QString(1000000, QLatin1Char(' ')) + QStringLiteral("s] b");
    const QString script = broken + QStringLiteral(" [pause 1s] c");
    EXPECT_EQ(PauseTagParser::parse(script), (Parts{ScriptPart::speech(broken), pause(1), speech("c")}));
    // Three spaces: one before the tag, one in its place and one after it.
    EXPECT_EQ(PauseTagParser::cleanTextWithoutTags(script), broken + QStringLiteral("   c"));
}

TEST(PauseTagParser, NotANumberPauseEqualsNothing) {
    const ScriptPart nan = pause(std::numeric_limits<double>::quiet_NaN());
    // Pauses compare by their number, and NaN differs from itself; EXPECT_NE asks for exactly
    // that.
    EXPECT_NE(nan, nan);
    EXPECT_NE(speech("1"), pause(1));
}

TEST(PauseTagParser, CleanTextReplacesEveryTagByOneSpace) {
    EXPECT_EQ(
        PauseTagParser::cleanTextWithoutTags(QStringLiteral("Hello. [pause 0.5s] Middle part. [pause: 1.2s] Ending.")),
        QStringLiteral("Hello.   Middle part.   Ending."));
    // The result is trimmed after the replacement, so tags at either end leave no space. A zero
    // tag is removed here as well.
    EXPECT_EQ(PauseTagParser::cleanTextWithoutTags(QStringLiteral(" [PAUSE 0s]Hi[pause 3]\n")), QStringLiteral("Hi"));
    EXPECT_EQ(PauseTagParser::cleanTextWithoutTags(QStringLiteral("[pause .5s]")), QStringLiteral("[pause .5s]"));
}

struct ChunkCase {
    const char* name;
    QString text;
    qsizetype limit;
    Chunks expected;
};

TEST(ScriptChunks, PacksWordsGreedilyWithinTheLimit) {
    const QString w180 = repeated("a", 180);
    const QString w400 = repeated("b", 400);
    const QString e180 = repeated("e\xCC\x81", 180);  // e + combining acute, 360 code units
    const QString burmese = repeated("\xE1\x80\x80\xE1\x80\xBC\xE1\x80\xAC", 45);  // 90 characters, 135 code units
    // Limits count user-perceived characters, not code units. Two Burmese runs of 90 and a space
    // make 181 and just fit, while a cut at 60 characters falls after 90 code units. A word of 400
    // is cut into 180, 180 and 40, and its rest is not joined with the next word although both
    // would fit. A mark that follows a space disappears with it.
    const std::vector<ChunkCase> cases = {
        {"small limit", QStringLiteral("aaa bbb ccc"), 10, {QStringLiteral("aaa bbb"), QStringLiteral("ccc")}},
        {"word filling the limit alone", QStringLiteral("abc de"), 3, {QStringLiteral("abc"), QStringLiteral("de")}},
        {"joined chunk reaching the limit exactly",
         QStringLiteral("a bc d"),
         4,
         {QStringLiteral("a bc"), QStringLiteral("d")}},
        {"exact 180 first", w180 + QStringLiteral(" x"), 180, {w180, QStringLiteral("x")}},
        {"exact 180 after a word",
         QStringLiteral("x ") + w180 + QStringLiteral(" y"),
         180,
         {QStringLiteral("x"), w180, QStringLiteral("y")}},
        {"long word cut",
         QStringLiteral("hi ") + w400 + QStringLiteral(" next"),
         180,
         {QStringLiteral("hi"), w400.left(180), w400.mid(180, 180), w400.mid(360), QStringLiteral("next")}},
        {"empty", QString(), 180, {}},
        {"white space only", QString::fromUtf8(" \n\t\xC2\xA0\xE2\x80\xA8"), 180, {}},
        {"line breaks and runs become single spaces",
         QString::fromUtf8("one\ntwo\r\n\r\n  three\xC2\xA0"
                           "four"),
         180,
         {QStringLiteral("one two three four")}},
        {"combining marks count once", e180 + QStringLiteral(" z"), 180, {e180, QStringLiteral("z")}},
        {"Burmese characters count once",
         burmese + QStringLiteral(" ") + burmese,
         181,
         {burmese + QStringLiteral(" ") + burmese}},
        {"Burmese word cut at characters", burmese, 60, {burmese.left(90), burmese.mid(90)}},
        {"a mark after a space belongs to the space",
         QString::fromUtf8("a \xCC\x81"
                           "b"),
         180,
         {QStringLiteral("a b")}},
    };
    for (const ChunkCase& c : cases) EXPECT_EQ(ScriptChunks::split(c.text, c.limit), c.expected) << c.name;
}

TEST(ScriptChunks, EveryChunkOfAMixedTextFitsTheDefaultLimit) {
    QString text;
    // Word lengths run from 1 to 13 characters and every seventh word ends in a blank line, so
    // chunk borders meet many combinations.
    for (int i = 0; i < 300; ++i)
        text += repeated("w\xCC\x81", 1 + i % 13) + (i % 7 ? QStringLiteral(" ") : QStringLiteral("\n\n"));
    const Chunks chunks = ScriptChunks::split(text);
    // About 2,400 characters need well over five chunks of 180; this keeps the loop from passing
    // on next to nothing.
    ASSERT_GT(chunks.size(), 5u);
    for (size_t i = 0; i < chunks.size(); ++i) {
        EXPECT_LE(TextUtil::characterCount(chunks[i]), 180);
        EXPECT_EQ(TextUtil::trimmed(chunks[i]), chunks[i]);
        if (i + 1 < chunks.size()) {  // greedy: the next chunk's first word would not have fitted
            const QString next = chunks[i + 1].section(QLatin1Char(' '), 0, 0);
            // The extra 1 is the space that would have joined the word to this chunk.
            EXPECT_GT(TextUtil::characterCount(chunks[i]) + TextUtil::characterCount(next) + 1, 180);
        }
    }
    // Joined with single spaces, the chunks must give back the text with its white space
    // collapsed: no word is lost, cut or moved.
    EXPECT_EQ(QStringList(chunks.begin(), chunks.end()).join(QLatin1Char(' ')), text.simplified());
}

}  // namespace
