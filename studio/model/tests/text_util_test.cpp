/*
 * Checks text helpers that work on characters as a reader sees them, on canonical equivalence, and
 * on regular expressions in ICU syntax. Counting and cutting follow grapheme clusters, so a base
 * letter and its combining marks stay together. The regex calls return an optional, which is empty
 * when the pattern or the template is invalid.
 */
#include <gtest/gtest.h>

#include "model/text_util.h"

namespace {

TEST(TextUtil, CountsUserPerceivedCharacters) {
    // Three code points but two characters: the medial sign joins its consonant, while the vowel
    // sign after it counts by itself.
    EXPECT_EQ(TextUtil::characterCount(QString::fromUtf8("ကြာ")), 2);
    EXPECT_EQ(TextUtil::characterCount(QString::fromUtf8("ကြာမြင့်သော")), 6);
    // The literal is split because a hex escape takes every hex digit after it, and "a" is one.
    EXPECT_EQ(TextUtil::characterCount(QString::fromUtf8("e\xCC\x81" "a")), 2);  // e + combining acute
    // The thumb and its skin tone are two code points and four UTF-16 units.
    EXPECT_EQ(TextUtil::characterCount(QString::fromUtf8("👍🏽")), 1);
    EXPECT_EQ(TextUtil::characterCount(QString()), 0);
    EXPECT_EQ(TextUtil::characterPrefix(QString::fromUtf8("e\xCC\x81xyz"), 2), QString::fromUtf8("e\xCC\x81x"));
    EXPECT_EQ(TextUtil::characterPrefix(QStringLiteral("ab"), 5), QStringLiteral("ab"));
}

TEST(TextUtil, CanonicalEquivalenceAndTrimming) {
    EXPECT_TRUE(TextUtil::canonicallyEqual(QString::fromUtf8("\xC3\xA9"), QString::fromUtf8("e\xCC\x81")));
    EXPECT_FALSE(TextUtil::canonicallyEqual(QStringLiteral("a"), QStringLiteral("b")));
    // Besides ASCII white space, this trims U+2028, U+0085, the ideographic space and the no-break
    // space.
    EXPECT_EQ(TextUtil::trimmed(QString::fromUtf8("\t\xE2\x80\xA8 \xC2\x85\xE3\x80\x80hi there\xC2\xA0\n")),
              QStringLiteral("hi there"));
    EXPECT_EQ(TextUtil::trimmed(QString::fromUtf8("\xE2\x80\x8Bx")), QString::fromUtf8("\xE2\x80\x8Bx"));  // ZWSP stays
}

TEST(TextUtil, RegexInIcuSyntaxWithLiteralEscaping) {
    // The lookarounds test the neighbours without consuming them. "xa.b" is refused because of the
    // "x", so the second match is the last "a.b", at index 10.
    const auto matches = TextUtil::findAll(QStringLiteral("(?<=^|[\\s\\p{P}])a\\.b(?=[\\s\\p{P}]|$)"),
                                           QStringLiteral("a.b, xa.b a.b"), {});
    ASSERT_TRUE(matches.has_value());
    ASSERT_EQ(matches->size(), 2u);
    EXPECT_EQ((*matches)[1].start, 10);
    const QString literal = QStringLiteral("$1 (x)\\");
    // Pattern and template need different escaping: one protects pattern characters, the other "$"
    // and the backslash.
    EXPECT_EQ(*TextUtil::replaceAll(TextUtil::escapedPattern(literal), QStringLiteral("a $1 (x)\\ b"),
                                    TextUtil::escapedTemplate(QStringLiteral("$2\\"))),
              QStringLiteral("a $2\\ b"));
    EXPECT_FALSE(TextUtil::replaceAll(QStringLiteral("("), QStringLiteral("x"), QStringLiteral("y")).has_value());
    // The pattern has no group 1, so the template is an error and not an empty insertion.
    EXPECT_FALSE(TextUtil::replaceAll(QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("$1")).has_value());
    EXPECT_EQ(*TextUtil::replaceAll(QStringLiteral("hello"), QStringLiteral("Hello HELLO"), QStringLiteral("bye"),
                                    {.caseInsensitive = true}),
              QStringLiteral("bye bye"));
}

}  // namespace
