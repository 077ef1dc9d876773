/*
 * Checks the built-in list of preset voices: its order and content, the filter by tag, and
 * equality together with hashing. Comparisons mostly go through the ids, which keeps the expected
 * lists short while still fixing their order.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "model/preset_voice.h"

using namespace Qt::Literals::StringLiterals;

namespace {

QStringList ids(const std::vector<PresetVoice>& presets) {
    QStringList out;
    for (const PresetVoice& p : presets) out << p.id;
    return out;
}

TEST(PresetVoice, CatalogueHoldsEightUniquePersonasInOrder) {
    const std::vector<PresetVoice>& all = PresetVoice::presets();
    // ASSERT stops the test here, because front() and back() below need a filled list.
    ASSERT_EQ(all.size(), 8u);
    EXPECT_EQ(ids(all), QStringList({u"u_zaw"_s, u"ma_thidar"_s, u"mg_kaung"_s, u"may_thu"_s, u"james_en"_s,
                                     u"emma_en"_s, u"alex_casual"_s, u"sophia_calm"_s}));
    QSet<QString> names;
    for (const PresetVoice& p : all) {
        names.insert(p.name);
        EXPECT_FALSE(p.sampleDelivery.isEmpty());
        EXPECT_FALSE(p.icon.isEmpty());
    }
    // A set drops duplicates, so eight entries mean that all names differ.
    EXPECT_EQ(names.size(), 8);
    EXPECT_EQ(all.front(), (PresetVoice{u"u_zaw"_s, QString::fromUtf8("ဦးဇော် (U Zaw)"), u"Documentary & News"_s,
                                        u"Calm, authoritative narrator suitable for documentaries and news."_s,
                                        u"person.wave.2.fill"_s, u"calm authoritative news anchor, deep clear tone"_s,
                                        u"MM"_s}));
    EXPECT_EQ(all.back().sampleDelivery, u"soft soothing cadence, relaxed pace"_s);
}

TEST(PresetVoice, FiltersByTag) {
    // Filtering keeps the catalogue order: the first four entries carry this tag, the last four
    // the other one.
    EXPECT_EQ(ids(PresetVoice::presetsTagged(u"MM"_s)),
              QStringList({u"u_zaw"_s, u"ma_thidar"_s, u"mg_kaung"_s, u"may_thu"_s}));
    EXPECT_EQ(ids(PresetVoice::presetsTagged(u"EN"_s)),
              QStringList({u"james_en"_s, u"emma_en"_s, u"alex_casual"_s, u"sophia_calm"_s}));
    // "ALL" selects the whole list, while a tag in the wrong case matches nothing.
    EXPECT_EQ(PresetVoice::presetsTagged(u"ALL"_s), PresetVoice::presets());
    EXPECT_TRUE(PresetVoice::presetsTagged(u"en"_s).empty());
}

TEST(PresetVoice, ComparesAndHashesByEveryField) {
    const PresetVoice a = PresetVoice::presets()[4];
    PresetVoice b = a;
    EXPECT_EQ(qHash(a), qHash(b));
    // The copied entry carries the tag "EN", so this changes one field and nothing else.
    b.tag = u"MM"_s;
    EXPECT_NE(a, b);
    // The second a is a duplicate and is dropped; b stays, though only its tag differs.
    EXPECT_EQ(QSet<PresetVoice>({a, b, a}).size(), 2);
}

}  // namespace
