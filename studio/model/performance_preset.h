// The hardware presets; the workspace stores the chosen one as plain text.
#pragma once

#include <QString>
#include <array>
#include <optional>

enum class PerformancePreset { eco, balanced, turbo, custom };

namespace PerformancePresetInfo {

inline constexpr std::array<PerformancePreset, 4> allCases = {PerformancePreset::eco, PerformancePreset::balanced,
                                                              PerformancePreset::turbo, PerformancePreset::custom};

QString rawValue(PerformancePreset p);
std::optional<PerformancePreset> fromRawValue(const QString& raw);
QString icon(PerformancePreset p);  // symbol image name

}  // namespace PerformancePresetInfo
