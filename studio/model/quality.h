// Generation quality: decides the engine's solver step count.
#pragma once

#include <QString>
#include <array>
#include <optional>

enum class Quality { quick, balanced, detailed };

namespace QualityInfo {

inline constexpr std::array<Quality, 3> allCases = {Quality::quick, Quality::balanced, Quality::detailed};

QString rawValue(Quality q);
std::optional<Quality> fromRawValue(const QString& raw);
int steps(Quality q);

}  // namespace QualityInfo
