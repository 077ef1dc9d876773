// The frame shape of a waveform video; its string value is also its label and identifier.
#pragma once

#include <QSize>
#include <QString>
#include <array>
#include <optional>

enum class AudiogramAspectRatio { landscape16x9, portrait9x16, square1x1 };

namespace AudiogramAspectRatioInfo {

inline constexpr std::array<AudiogramAspectRatio, 3> allCases = {
    AudiogramAspectRatio::landscape16x9, AudiogramAspectRatio::portrait9x16, AudiogramAspectRatio::square1x1};

QString rawValue(AudiogramAspectRatio r);
inline QString id(AudiogramAspectRatio r) { return rawValue(r); }
std::optional<AudiogramAspectRatio> fromRawValue(const QString& raw);
QSize dimensions(AudiogramAspectRatio r);  // pixels
QString icon(AudiogramAspectRatio r);      // symbol image name

}  // namespace AudiogramAspectRatioInfo
