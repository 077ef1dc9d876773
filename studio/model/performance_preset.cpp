/*
 * Gives each preset its stored text and its symbol name, and finds a preset from text by trying
 * rawValue on the members of allCases. A preset left out of that array could be written but not
 * read back.
 */
#include "model/performance_preset.h"

namespace PerformancePresetInfo {

QString rawValue(PerformancePreset p) {
    switch (p) {
        case PerformancePreset::eco: return QStringLiteral("Eco");
        case PerformancePreset::balanced: return QStringLiteral("Balanced");
        case PerformancePreset::turbo: return QStringLiteral("Turbo");
        case PerformancePreset::custom: return QStringLiteral("Custom");
    }
    return {};
}

// The comparison is exact: "Eco" is found, "eco" gives nullopt.
std::optional<PerformancePreset> fromRawValue(const QString& raw) {
    for (PerformancePreset p : allCases) {
        if (rawValue(p) == raw) return p;
    }
    return std::nullopt;
}

QString icon(PerformancePreset p) {
    switch (p) {
        case PerformancePreset::eco: return QStringLiteral("leaf.fill");
        case PerformancePreset::balanced: return QStringLiteral("scalemass.fill");
        case PerformancePreset::turbo: return QStringLiteral("bolt.fill");
        case PerformancePreset::custom: return QStringLiteral("slider.horizontal.3");
    }
    return {};
}

}  // namespace PerformancePresetInfo
