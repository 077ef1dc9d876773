/*
 * Checks the language list the interface offers: its size and display order, its split into a top
 * group and the rest, and how rows compare and hash. Sampled rows are spelled out in full, while
 * order is compared through the codes alone.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "l10n/language.h"

using namespace Qt::Literals::StringLiterals;

namespace {

QStringList codesOf(const QList<L10n::Language>& languages) {
    QStringList codes;
    for (const L10n::Language& language : languages) codes.append(language.code);
    return codes;
}

TEST(L10nLanguages, ThirtyNineRowsWithUniqueCodesInDisplayOrder) {
    const QList<L10n::Language>& all = L10n::allLanguages();
    // Stops the test on a wrong size, because the fixed indexes below, up to 36, would run past a
    // shorter list.
    ASSERT_EQ(all.size(), 39);
    const QStringList codes = codesOf(all);
    EXPECT_EQ(QSet<QString>(codes.begin(), codes.end()).size(), 39);
    EXPECT_EQ(all.first(), (L10n::Language{u"en"_s, u"🇬🇧"_s, u"English"_s, u"English"_s, true}));
    EXPECT_EQ(all[1], (L10n::Language{u"my"_s, u"🇲🇲"_s, u"မြန်မာစာ"_s, u"Burmese"_s, true}));
    EXPECT_EQ(all[22], (L10n::Language{u"fil"_s, u"🇵🇭"_s, u"Filipino"_s, u"Filipino / Tagalog"_s, false}));
    EXPECT_EQ(all[33], (L10n::Language{u"zh-Hant"_s, u"🇹🇼"_s, u"中文 (繁體)"_s, u"Chinese (Traditional)"_s, false}));
    EXPECT_EQ(all.last(), (L10n::Language{u"sw"_s, u"🇰🇪"_s, u"Kiswahili"_s, u"Swahili"_s, false}));
    EXPECT_EQ(all[14].flag, all[36].flag);  // Hindi and Tamil share the Indian flag
    // Both calls must return the same object, so the list is not rebuilt per call.
    EXPECT_EQ(&L10n::allLanguages(), &all);
}

TEST(L10nLanguages, TopFiveAndOthersPartitionTheRowsInOrder) {
    const QList<L10n::Language> top = L10n::top5Languages();
    const QList<L10n::Language> others = L10n::otherLanguages();
    EXPECT_EQ(codesOf(top), (QStringList{u"en"_s, u"my"_s, u"th"_s, u"zh"_s, u"ja"_s}));
    ASSERT_EQ(others.size(), 34);
    EXPECT_EQ(others.first().code, u"vi"_s);
    // The 5 top codes followed by the 34 others must give the 39 rows, with none lost, repeated or
    // moved.
    EXPECT_EQ(codesOf(top) + codesOf(others), codesOf(L10n::allLanguages()));
}

TEST(L10nLanguages, EqualityAndHashingUseAllFields) {
    const L10n::Language thai = L10n::allLanguages()[2];
    L10n::Language changed = thai;
    changed.isTop5 = false;
    EXPECT_NE(changed, thai);
    EXPECT_EQ(changed.id(), thai.id());
    EXPECT_EQ(qHash(L10n::Language(thai)), qHash(thai));
    // Unequal values may share a hash in general; this pins that isTop5 feeds it.
    EXPECT_NE(qHash(changed), qHash(thai));
}

}  // namespace
