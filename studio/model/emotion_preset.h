// Named delivery styles; the raw value is both the display name and the identifier.
#pragma once

#include <QString>
#include <array>
#include <optional>

enum class EmotionPreset { natural, cheerful, professional, energetic, whisper, dramatic };

namespace EmotionPresetInfo {

inline constexpr std::array<EmotionPreset, 6> allCases = {EmotionPreset::natural,   EmotionPreset::cheerful,
                                                          EmotionPreset::professional, EmotionPreset::energetic,
                                                          EmotionPreset::whisper,   EmotionPreset::dramatic};

QString rawValue(EmotionPreset e);
inline QString id(EmotionPreset e) { return rawValue(e); }
// Only an exact match of a raw value.
std::optional<EmotionPreset> fromRawValue(const QString& raw);
QString icon(EmotionPreset e);    // symbol image name
QString prompt(EmotionPreset e);  // the delivery instruction the style stands for

}  // namespace EmotionPresetInfo
