/*
 * Translates a quality to its stored text and back, and to a step count of 6, 10 or 15; unknown
 * text gives nullopt, which leaves the fallback to the caller.
 */
#include "model/quality.h"

namespace QualityInfo {

QString rawValue(Quality q) {
    switch (q) {
        case Quality::quick: return QStringLiteral("Quick");
        case Quality::balanced: return QStringLiteral("Balanced");
        case Quality::detailed: return QStringLiteral("Detailed");
    }
    return {};
}

std::optional<Quality> fromRawValue(const QString& raw) {
    for (Quality q : allCases) {
        if (rawValue(q) == raw) return q;
    }
    return std::nullopt;
}

int steps(Quality q) {
    switch (q) {
        case Quality::quick: return 6;
        case Quality::balanced: return 10;
        case Quality::detailed: return 15;
    }
    // A value outside the enumeration gets the balanced count.
    return 10;
}

}  // namespace QualityInfo
