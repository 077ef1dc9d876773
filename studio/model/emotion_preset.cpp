/*
 * Maps each preset to its fixed texts through one switch per text. The way back exists for the raw
 * value alone and searches allCases through rawValue, so the strings are written once. A new
 * preset needs an entry in allCases and a case in each switch.
 */
#include "model/emotion_preset.h"

namespace EmotionPresetInfo {

// The text differs from the enumerator's name, as whisper gives "Gentle Bedtime". Rewording one
// also changes what fromRawValue accepts, so text kept under the old wording no longer resolves.
QString rawValue(EmotionPreset e) {
    switch (e) {
        case EmotionPreset::natural: return QStringLiteral("Natural");
        case EmotionPreset::cheerful: return QStringLiteral("Cheerful & Warm");
        case EmotionPreset::professional: return QStringLiteral("Professional News");
        case EmotionPreset::energetic: return QStringLiteral("Energetic Promo");
        case EmotionPreset::whisper: return QStringLiteral("Gentle Bedtime");
        case EmotionPreset::dramatic: return QStringLiteral("Dramatic & Deep");
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return {};
}

std::optional<EmotionPreset> fromRawValue(const QString& raw) {
    // The first match wins, so raw values must stay distinct. "Natural" is found, "natural" is
    // not.
    for (EmotionPreset e : allCases) {
        if (rawValue(e) == raw) return e;
    }
    return std::nullopt;
}

QString icon(EmotionPreset e) {
    switch (e) {
        case EmotionPreset::natural: return QStringLiteral("mic.fill");
        case EmotionPreset::cheerful: return QStringLiteral("sun.max.fill");
        case EmotionPreset::professional: return QStringLiteral("briefcase.fill");
        case EmotionPreset::energetic: return QStringLiteral("flame.fill");
        case EmotionPreset::whisper: return QStringLiteral("moon.stars.fill");
        case EmotionPreset::dramatic: return QStringLiteral("theatermasks.fill");
    }
    return {};
}

// Nothing here looks a preset up by its prompt, so the wording can change without affecting
// fromRawValue.
QString prompt(EmotionPreset e) {
    switch (e) {
        case EmotionPreset::natural: return QStringLiteral("natural conversational delivery, clear and relaxed");
        case EmotionPreset::cheerful: return QStringLiteral("cheerful, warm, friendly and smiling tone");
        case EmotionPreset::professional:
            return QStringLiteral("authoritative, professional broadcast news anchor tone");
        case EmotionPreset::energetic: return QStringLiteral("energetic, confident, dynamic marketing promo delivery");
        case EmotionPreset::whisper: return QStringLiteral("soft, gentle whisper, peaceful bedtime story tone");
        case EmotionPreset::dramatic: return QStringLiteral("dramatic, deep, captivating storytelling narrator");
    }
    return {};
}

}  // namespace EmotionPresetInfo
