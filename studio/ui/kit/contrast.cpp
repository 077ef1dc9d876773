/*
 * Measures the contrast between colours and shifts an ink's lightness until it can be read on a
 * background. Translucent inks are blended onto the background before each measurement, so the
 * ratio is that of the colours as seen.
 */
#include "ui/kit/contrast.h"

#include <algorithm>
#include <cmath>

namespace {

// Undoes the sRGB curve for a channel from 0 to 1: a straight piece near black, a power above it.
double linear(float channel) {
    return channel <= 0.04045f ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& color) {
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

}  // namespace

double contrastRatio(const QColor& a, const QColor& b) {
    const double first = luminance(a);
    const double second = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter; black and
    // white give 1.05 / 0.05 = 21.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

QColor composited(const QColor& over, const QColor& under) {
    const float alpha = over.alphaF();
    const auto mix = [alpha](float top, float bottom) { return top * alpha + bottom * (1 - alpha); };
    return QColor::fromRgbF(mix(over.redF(), under.redF()), mix(over.greenF(), under.greenF()),
                            mix(over.blueF(), under.blueF()));
}

QColor readableOn(const QColor& ink, const QColor& background, double ratio) {
    const QColor opaque = ink.toRgb();
    if (contrastRatio(composited(opaque, background), background) >= ratio) return opaque;
    // Near 0.18 black and white contrast about equally, 1.05 / 0.23 against 0.23 / 0.05, so a
    // lighter background leaves more room for darkening.
    const bool darken = luminance(background) > 0.18;
    float hue = 0, saturation = 0, lightness = 0, alpha = 1;
    opaque.getHslF(&hue, &saturation, &lightness, &alpha);
    QColor candidate = opaque;
    for (int step = 1; step <= 100; ++step) {
        // Counted from the starting lightness, 100 steps of 0.01 reach black or white from any
        // start. If no step meets the ratio, the last candidate is returned.
        const float shifted = std::clamp(lightness + (darken ? -0.01f : 0.01f) * float(step), 0.0f, 1.0f);
        candidate = QColor::fromHslF(hue, saturation, shifted, alpha);
        if (contrastRatio(composited(candidate, background), background) >= ratio) break;
    }
    return candidate;
}
