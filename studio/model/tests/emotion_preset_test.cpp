/*
 * Compares the preset table with a second copy kept here, covering order, raw value, id, icon and
 * prompt, then checks that raw values are matched exactly. A change to any of these texts must be
 * made in both places.
 */
#include <gtest/gtest.h>

#include "model/emotion_preset.h"

using namespace Qt::Literals::StringLiterals;

namespace {

struct Row {
    EmotionPreset preset;
    const char* raw;
    const char* icon;
    const char* prompt;
};

TEST(EmotionPreset, CasesInOrderWithTheirIconsAndPrompts) {
    // Rows must stand in the order of allCases, since the loop compares by index.
    const Row rows[] = {
        {EmotionPreset::natural, "Natural", "mic.fill", "natural conversational delivery, clear and relaxed"},
        {EmotionPreset::cheerful, "Cheerful & Warm", "sun.max.fill", "cheerful, warm, friendly and smiling tone"},
        {EmotionPreset::professional, "Professional News", "briefcase.fill",
         "authoritative, professional broadcast news anchor tone"},
        {EmotionPreset::energetic, "Energetic Promo", "flame.fill",
         "energetic, confident, dynamic marketing promo delivery"},
        {EmotionPreset::whisper, "Gentle Bedtime", "moon.stars.fill",
         "soft, gentle whisper, peaceful bedtime story tone"},
        {EmotionPreset::dramatic, "Dramatic & Deep", "theatermasks.fill",
         "dramatic, deep, captivating storytelling narrator"},
    };
    // Stops the test on a size mismatch, so the loop cannot index past the end of allCases.
    ASSERT_EQ(EmotionPresetInfo::allCases.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        EXPECT_EQ(EmotionPresetInfo::allCases[i], row.preset);
        EXPECT_EQ(EmotionPresetInfo::rawValue(row.preset), QString::fromUtf8(row.raw));
        EXPECT_EQ(EmotionPresetInfo::id(row.preset), QString::fromUtf8(row.raw));
        EXPECT_EQ(EmotionPresetInfo::icon(row.preset), QString::fromUtf8(row.icon));
        EXPECT_EQ(EmotionPresetInfo::prompt(row.preset), QString::fromUtf8(row.prompt));
        // The way back from the raw text must reach the same case, so two cases cannot share one
        // raw value.
        EXPECT_EQ(EmotionPresetInfo::fromRawValue(QString::fromUtf8(row.raw)), row.preset);
    }
}

TEST(EmotionPreset, OnlyAnExactRawValueNamesACase) {
    EXPECT_EQ(EmotionPresetInfo::fromRawValue(u"Cheerful & Warm"_s), EmotionPreset::cheerful);
    // The first four are a prefix, a change of case, a trailing space and the enumerator's own
    // name.
    for (const QString& text : {u"Cheerful"_s, u"cheerful & warm"_s, u"Natural "_s, u"natural"_s, QString()}) {
        EXPECT_FALSE(EmotionPresetInfo::fromRawValue(text).has_value()) << text.toStdString();
    }
}

}  // namespace
