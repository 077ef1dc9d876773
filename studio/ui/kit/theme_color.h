// The colours the views name: the label levels, the window and control backgrounds and the system hues, each with
// a value for the light and one for the dark scheme, and the fixed colours of the brand.
#pragma once

#include <QColor>
#include <variant>

#include "store/color_scheme.h"

class QPalette;
class QWidget;

enum class NamedColor {
    primary,
    secondary,
    tertiary,
    quaternary,
    quaternaryFill,
    separator,
    windowBackground,
    controlBackground,
    white,
    black,
    red,
    orange,
    yellow,
    green,
    mint,
    teal,
    cyan,
    blue,
    indigo,
    purple,
    pink,
    brown,
    gray,
    // Fixed in both schemes.
    brand,
    updateBlue,
    presetBlue,
};

QColor namedColor(NamedColor color, ColorScheme scheme);

// The scheme a palette was built for, told by its window background. A see-through window background (a style
// sheet's transparent background) tells nothing: such a palette is in the application's scheme.
ColorScheme schemeOf(const QPalette& palette);
ColorScheme schemeOf(const QWidget& widget);

// A named or fixed colour drawn at an opacity, resolved for the scheme it is drawn in.
struct ThemeColor {
    ThemeColor(NamedColor named, qreal opacity = 1) : color(named), opacity(opacity) {}
    ThemeColor(const QColor& fixed, qreal opacity = 1) : color(fixed), opacity(opacity) {}

    QColor resolve(ColorScheme scheme) const;
    QColor resolve(const QWidget& widget) const { return resolve(schemeOf(widget)); }
    // The colour as text and symbols draw it: a hue (the brand colour among them) darkened on the light scheme's
    // backgrounds and lightened on the dark one's until it reads at 4.5:1 on its own 18 % tint over the window; the
    // label levels, white and black as they are. Fills keep resolve().
    QColor ink(ColorScheme scheme) const;
    QColor ink(const QWidget& widget) const { return ink(schemeOf(widget)); }

    std::variant<NamedColor, QColor> color;
    qreal opacity = 1;
};
