// The phase of a running generation; its string value is the caption shown for it.
#pragma once

#include <QString>
#include <array>
#include <optional>

enum class GenerationPhase { starting, loading, preparing, synthesizing, saving };

namespace GenerationPhaseInfo {

inline constexpr std::array<GenerationPhase, 5> allCases = {GenerationPhase::starting, GenerationPhase::loading,
                                                            GenerationPhase::preparing, GenerationPhase::synthesizing,
                                                            GenerationPhase::saving};

QString rawValue(GenerationPhase p);
std::optional<GenerationPhase> fromRawValue(const QString& caption);

}  // namespace GenerationPhaseInfo
