/*
 * Translates a frame shape to its text, pixel size and symbol name, and finds a shape again from
 * its text by comparing it with rawValue for each listed case.
 */
#include "model/audiogram_aspect_ratio.h"

namespace AudiogramAspectRatioInfo {

QString rawValue(AudiogramAspectRatio r) {
    switch (r) {
        case AudiogramAspectRatio::landscape16x9: return QStringLiteral("16:9 Landscape");
        case AudiogramAspectRatio::portrait9x16: return QStringLiteral("9:16 Shorts/TikTok");
        case AudiogramAspectRatio::square1x1: return QStringLiteral("1:1 Square");
    }
    // Reached only by a value outside the three enumerators, such as a cast integer.
    return {};
}

std::optional<AudiogramAspectRatio> fromRawValue(const QString& raw) {
    for (AudiogramAspectRatio r : allCases) {
        // The match is exact: "1:1 Square" is found, "1:1 square" gives nullopt.
        if (rawValue(r) == raw) return r;
    }
    return std::nullopt;
}

QSize dimensions(AudiogramAspectRatio r) {
    switch (r) {
        case AudiogramAspectRatio::landscape16x9: return {1280, 720};
        case AudiogramAspectRatio::portrait9x16: return {720, 1280};
        case AudiogramAspectRatio::square1x1: return {720, 720};
    }
    // Falls back to landscape, so a caller never gets an empty size.
    return {1280, 720};
}

QString icon(AudiogramAspectRatio r) {
    switch (r) {
        case AudiogramAspectRatio::landscape16x9: return QStringLiteral("rectangle.ratio.16.to.9");
        case AudiogramAspectRatio::portrait9x16: return QStringLiteral("rectangle.portrait");
        case AudiogramAspectRatio::square1x1: return QStringLiteral("square");
    }
    return {};
}

}  // namespace AudiogramAspectRatioInfo
