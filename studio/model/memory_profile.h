// The memory-use setting; the workspace stores it as plain text.
#pragma once

#include <QString>
#include <array>
#include <optional>

enum class MemoryProfile { conservation, balanced, performance };

namespace MemoryProfileInfo {

inline constexpr std::array<MemoryProfile, 3> allCases = {MemoryProfile::conservation, MemoryProfile::balanced,
                                                          MemoryProfile::performance};

QString rawValue(MemoryProfile m);
std::optional<MemoryProfile> fromRawValue(const QString& raw);

}  // namespace MemoryProfileInfo
