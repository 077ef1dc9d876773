/*
 * Pins how raw script text becomes speaker turns and how subtitle or plain text becomes a list of
 * items. Many cases are tables of input and expected output, and a failing row prints its script
 * or name so it can be found. Dialogue turns are compared without their identifiers, which change
 * on every parse and have a test of their own.
 */
#include <gtest/gtest.h>

#include "model/dialogue_parser.h"
#include "model/document_importer.h"

namespace {

using Turns = std::vector<std::pair<QString, QString>>;
using Items = std::vector<QString>;

Turns turns(const QString& script) {
    Turns out;
    for (const DialogueLine& line : DialogueParser::parse(script)) out.emplace_back(line.speaker, line.text);
    return out;
}

struct DialogueCase {
    const char* script;
    Turns expected;
};

TEST(DialogueParser, RecognisesSpeakerPrefixes) {
    const Turns host = {{"Host", "Hello"}};
    // Only the first prefix names the speaker, so "(aside) [Host] text" keeps "[Host]" as text,
    // and only one colon is taken, so "::" leaves one behind. A prefix with nothing after it is
    // plain text: "[Host]" and "Host:" go to the default "Narrator". A clock time such as "10:30"
    // does split at its colon.
    const std::vector<DialogueCase> cases = {
        {"[Host] Hello", host},
        {"[Host]: Hello", host},
        {"(Host) Hello", host},
        {"(Host): Hello", host},
        {"Host: Hello", host},
        {"\t[ Host ]  :  Hello \xC2\xA0", host},
        {"[Host]:: Hi", {{"Host", ": Hi"}}},
        {"Second Guest Speaker: Hello", {{"Second Guest Speaker", "Hello"}}},
        {"[]: Hello", {{"[]", "Hello"}}},
        {"(aside) [Host] text", {{"aside", "[Host] text"}}},
        {"Meeting at 10:30", {{"Meeting at 10", "30"}}},
        {"[Host]", {{"Narrator", "[Host]"}}},
        {"Host:", {{"Narrator", "Host:"}}},
        {"https://example.com", {{"Narrator", "https://example.com"}}},
        {"", {}},
        {"\n \r\n\t\n", {}},
    };
    for (const DialogueCase& c : cases) EXPECT_EQ(turns(QString::fromUtf8(c.script)), c.expected) << c.script;
}

TEST(DialogueParser, LinesWithoutPrefixContinueThePreviousSpeaker) {
    // A carriage return with a line feed still joins two lines by one space, and U+2028 ends a
    // line as well. A web address before a colon and a name of four words are not taken as
    // speakers, though three words are accepted in the cases above.
    const QString script = QStringLiteral(
        "Welcome to the show.\r\n"
        "It is live.\r\n"
        "\r\n"
        "Anna: Thanks for having me.\n"
        "See http://example.com: today\n"
        "One two three four: not a name\n"
        "(Ben) Glad to be here.\u2028"
        "  Really glad.  ");
    const Turns expected = {
        {"Narrator", "Welcome to the show. It is live."},
        {"Anna", "Thanks for having me. See http://example.com: today One two three four: not a name"},
        {"Ben", "Glad to be here. Really glad."},
    };
    EXPECT_EQ(turns(script), expected);
}

// A hundred thousand lines: a parser that rebuilt the turn for each of them would run for minutes.
TEST(DialogueParser, JoinsAVeryLongRunOfContinuationLines) {
    const qsizetype count = 100000;
    const QString script = QStringLiteral("Host: start\n") + QStringLiteral("word\n").repeated(count);
    // Each continuation adds one space and its text, so the result is "start" followed by 100000
    // times " word".
    const Turns expected = {{"Host", QStringLiteral("start") + QStringLiteral(" word").repeated(count)}};
    EXPECT_EQ(turns(script), expected);
}

TEST(DialogueParser, EveryLineAndEveryExtensionGetsAFreshIdentifier) {
    const std::vector<DialogueLine> once = DialogueParser::parse(QStringLiteral("A: one\nB: two"));
    const std::vector<DialogueLine> again = DialogueParser::parse(QStringLiteral("A: one\nB: two"));
    ASSERT_EQ(once.size(), 2u);
    EXPECT_NE(once[0].id, once[1].id);
    EXPECT_NE(once[0].id, again[0].id);
    // An extended turn must still have a usable id, and not one from an earlier parse.
    const std::vector<DialogueLine> extended = DialogueParser::parse(QStringLiteral("A: one\nmore"));
    ASSERT_EQ(extended.size(), 1u);
    EXPECT_NE(extended[0].id, once[0].id);
    EXPECT_FALSE(extended[0].id.isNull());
}

struct ImportCase {
    const char* name;
    QString text;
    Items expected;
};

TEST(DocumentImporter, ReadsOneItemPerSubtitleCue) {
    // Cue 2 has no text and "Lonely line" has no timing line, so neither gives an item; "-->
    // stays" follows a timing line and counts as text.
    const QString srt = QStringLiteral(
        "1\n00:00:01,000 --> 00:00:02,500\nHello\n  world  \n\n"
        "2\n00:00:03,000 --> 00:00:04,000\n\n"
        "Lonely line\n\n\n\n"
        "3\n00:00:05,000 --> 00:00:06,000\nSecond\n--> stays\n");
    const Items cues = {"Hello world", "Second --> stays"};
    QString crlf = srt;
    crlf.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    // A line of spaces does not end a block, so the second cue's number and timing run into the
    // first cue's text. Lines of digits before the first text are dropped, such as "42" before
    // "answer".
    const std::vector<ImportCase> cases = {
        {"cues", srt, cues},
        {"carriage returns", crlf, cues},
        {"byte-order mark", QChar(0xFEFF) + srt, cues},
        {"digits of any script",
         QString::fromUtf8("\xE1\x81\x81\xE1\x81\x82\n00:00:01,000 --> 00:00:02,000\n"
                           "\xE1\x80\x99\xE1\x80\x84\xE1\x80\xBA"),
         {QString::fromUtf8("\xE1\x80\x99\xE1\x80\x84\xE1\x80\xBA")}},
        {"numeric text lines before the first text", QStringLiteral("1\n00:00 --> 00:01\n42\nanswer"), {"answer"}},
        {"blocks parted by a line of spaces",
         QStringLiteral("1\n00:00 --> 00:01\nA\n   \n2\n00:02 --> 00:03\nB"),
         {"A 2 00:02 --> 00:03 B"}},
        {"blank", QStringLiteral(" \n\n\t\n"), {}},
    };
    for (const ImportCase& c : cases) EXPECT_EQ(DocumentImporter::parseSRT(c.text), c.expected) << c.name;
}

TEST(DocumentImporter, ReadsParagraphsOrElseLines) {
    // Two or more paragraphs are returned whole, with their inner line breaks as "\n". A sole
    // paragraph is cut into its lines instead, each trimmed.
    const std::vector<ImportCase> cases = {
        {"paragraphs",
         QStringLiteral("First line\nsame paragraph\n\n\n  Second \n"),
         {"First line\nsame paragraph", "Second"}},
        {"carriage returns", QStringLiteral("A\r\nB\r\n\r\nC"), {"A\nB", "C"}},
        {"one paragraph gives its lines",
         QStringLiteral("\n\nLine one\n  Line two \u2028Line three\n\n"),
         {"Line one", "Line two", "Line three"}},
        {"one line", QStringLiteral("Hello"), {"Hello"}},
        {"blank", QStringLiteral(" \r\n\t\n\u00A0"), {}},
    };
    for (const ImportCase& c : cases) EXPECT_EQ(DocumentImporter::parseText(c.text), c.expected) << c.name;
}

}  // namespace
