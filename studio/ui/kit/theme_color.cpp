/*
 * Turns a colour's name and a scheme into the colour to draw. The table in pair() holds a light
 * and a dark value for each name, and namedColor() picks one. ThemeColor adds an opacity:
 * resolve() gives the table's colour for fills, and ink() swaps a hue for a version with enough
 * contrast for text, computed once per hue and scheme and then cached. The order of the NamedColor
 * enumerators carries meaning here, for both the cache and the test for hues.
 */
#include "ui/kit/theme_color.h"

#include <QGuiApplication>
#include <QPalette>
#include <QWidget>
#include <array>
#include <optional>

#include "store/brand.h"
#include "ui/kit/contrast.h"

namespace {

struct Pair {
    QColor light;
    QColor dark;
};

QColor grey(int value, qreal alpha) {
    QColor c(value, value, value);
    c.setAlphaF(float(alpha));
    return c;
}

// The label levels are black or white at falling opacity, so they read on any background beneath them. The
// tertiary level is the faintest that still reads at 4.5:1 on the window, fields and tinted cards; fainter levels are
// for fills and lines alone.
Pair pair(NamedColor color) {
    switch (color) {
        case NamedColor::primary: return {grey(0, 0.85), grey(255, 0.85)};
        case NamedColor::secondary: return {grey(0, 0.60), grey(255, 0.60)};
        case NamedColor::tertiary: return {grey(0, 0.56), grey(255, 0.56)};
        case NamedColor::quaternary: return {grey(0, 0.10), grey(255, 0.10)};
        case NamedColor::quaternaryFill: return {grey(0, 0.05), grey(255, 0.06)};
        case NamedColor::separator: return {grey(0, 0.10), grey(255, 0.10)};
        case NamedColor::windowBackground: return {QColor(0xEC, 0xEC, 0xEC), QColor(0x32, 0x32, 0x32)};
        case NamedColor::controlBackground: return {QColor(0xFF, 0xFF, 0xFF), QColor(0x1E, 0x1E, 0x1E)};
        case NamedColor::white: return {Qt::white, Qt::white};
        case NamedColor::black: return {Qt::black, Qt::black};
        case NamedColor::red: return {QColor(0xFF, 0x3B, 0x30), QColor(0xFF, 0x45, 0x3A)};
        case NamedColor::orange: return {QColor(0xFF, 0x95, 0x00), QColor(0xFF, 0x9F, 0x0A)};
        case NamedColor::yellow: return {QColor(0xFF, 0xCC, 0x00), QColor(0xFF, 0xD6, 0x0A)};
        case NamedColor::green: return {QColor(0x28, 0xCD, 0x41), QColor(0x32, 0xD7, 0x4B)};
        case NamedColor::mint: return {QColor(0x00, 0xC7, 0xBE), QColor(0x63, 0xE6, 0xE2)};
        case NamedColor::teal: return {QColor(0x30, 0xB0, 0xC7), QColor(0x40, 0xC8, 0xE0)};
        case NamedColor::cyan: return {QColor(0x32, 0xAD, 0xE6), QColor(0x64, 0xD2, 0xFF)};
        case NamedColor::blue: return {QColor(0x00, 0x7A, 0xFF), QColor(0x0A, 0x84, 0xFF)};
        case NamedColor::indigo: return {QColor(0x58, 0x56, 0xD6), QColor(0x5E, 0x5C, 0xE6)};
        case NamedColor::purple: return {QColor(0xAF, 0x52, 0xDE), QColor(0xBF, 0x5A, 0xF2)};
        case NamedColor::pink: return {QColor(0xFF, 0x2D, 0x55), QColor(0xFF, 0x37, 0x5F)};
        case NamedColor::brown: return {QColor(0xA2, 0x84, 0x5E), QColor(0xAC, 0x8E, 0x68)};
        case NamedColor::gray: return {QColor(0x8E, 0x8E, 0x93), QColor(0x98, 0x98, 0x9D)};
        case NamedColor::brand: return {brand(), brand()};
        case NamedColor::updateBlue: {
            const QColor blue = QColor::fromRgbF(0.18f, 0.48f, 0.98f);
            return {blue, blue};
        }
        case NamedColor::presetBlue: {
            const QColor blue = QColor::fromRgbF(0.16f, 0.38f, 0.88f);
            return {blue, blue};
        }
    }
    return {};
}

// Counts the names by the last one, which gives 26. A name added after presetBlue must take its
// place here, or its index would run past the cache.
constexpr int kNamedColors = int(NamedColor::presetBlue) + 1;

// Relies on the enumeration's order: red and everything after it is a hue, the brand and the two
// fixed blues included. A label level or background added after red would be recoloured by ink().
bool isHue(NamedColor color) { return color >= NamedColor::red; }

QColor namedInk(NamedColor color, ColorScheme scheme) {
    static std::array<std::optional<QColor>, 2 * kNamedColors> inks;
    // Two slots for each name, light then dark: red is number 10, so its inks are at 20 and 21.
    std::optional<QColor>& ink = inks[size_t(int(color) * 2 + int(scheme == ColorScheme::dark))];
    if (!ink) {
        const QColor hue = namedColor(color, scheme);
        QColor tint = hue;
        tint.setAlphaF(0.18f);
        // The hue's own 18 % tint is laid over the window first, as the contrast has to be
        // measured against the opaque colour that results.
        const QColor background = composited(tint, namedColor(NamedColor::windowBackground, scheme));
        // A slot is filled on first use and kept, so a later change of the brand colour would not
        // reach an ink already computed.
        ink = readableOn(hue, background, 4.5);
    }
    return *ink;
}

}  // namespace

QColor namedColor(NamedColor color, ColorScheme scheme) {
    const Pair p = pair(color);
    return scheme == ColorScheme::dark ? p.dark : p.light;
}

ColorScheme schemeOf(const QPalette& palette) {
    QColor window = palette.color(QPalette::Window);
    if (window.alpha() == 0) window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightness() < 128 ? ColorScheme::dark : ColorScheme::light;
}

ColorScheme schemeOf(const QWidget& widget) { return schemeOf(widget.palette()); }

QColor ThemeColor::resolve(ColorScheme scheme) const {
    QColor c = std::holds_alternative<NamedColor>(color) ? namedColor(std::get<NamedColor>(color), scheme)
                                                         : std::get<QColor>(color);
    // The opacity multiplies the colour's own alpha: secondary, at 0.60, drawn at opacity 0.5 ends
    // at 0.30.
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}

QColor ThemeColor::ink(ColorScheme scheme) const {
    const auto* named = std::get_if<NamedColor>(&color);
    // Fixed colours and names before red go through resolve(), which keeps the alpha that makes
    // the label levels differ.
    if (!named || !isHue(*named)) return resolve(scheme);
    QColor c = namedInk(*named, scheme);
    // Here the opacity replaces the alpha instead of multiplying it, as the hues in the table are
    // opaque.
    c.setAlphaF(float(opacity));
    return c;
}
