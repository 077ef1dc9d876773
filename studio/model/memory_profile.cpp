/*
 * Maps each profile to its stored text and back; the reverse search calls rawValue, so both
 * directions share one set of spellings.
 */
#include "model/memory_profile.h"

namespace MemoryProfileInfo {

QString rawValue(MemoryProfile m) {
    switch (m) {
        case MemoryProfile::conservation: return QStringLiteral("Conservation");
        case MemoryProfile::balanced: return QStringLiteral("Balanced");
        case MemoryProfile::performance: return QStringLiteral("Performance");
    }
    // Reached only by a value outside the enumeration.
    return {};
}

std::optional<MemoryProfile> fromRawValue(const QString& raw) {
    for (MemoryProfile m : allCases) {
        if (rawValue(m) == raw) return m;
    }
    return std::nullopt;
}

}  // namespace MemoryProfileInfo
