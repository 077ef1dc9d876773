/*
 * Builds a palette for either scheme from a table of colours and installs it, with the application
 * style, on the whole application. The platform's own palette is captured once, before the first
 * palette of ours replaces it, and platformScheme() judges that copy. Text colours and links come
 * out readable on the window, while the highlight takes the brand colour as it is.
 */
#include "ui/kit/theme.h"

#include <QApplication>

#include "ui/kit/studio_style.h"
#include "ui/kit/theme_color.h"

namespace {

// roles() fills these by position, so a change of order here must be made in both of its lists.
struct Roles {
    QColor window, base, alternateBase, button, text, disabledText, light, midlight, mid, dark, shadow, toolTip, link;
};

// Opaque text colours: Fusion blends some roles itself, which an alpha would spoil.
Roles roles(ColorScheme scheme) {
    if (scheme == ColorScheme::dark) {
        return {QColor(0x32, 0x32, 0x32), QColor(0x1E, 0x1E, 0x1E), QColor(0x26, 0x26, 0x26), QColor(0x48, 0x48, 0x48),
                QColor(0xE0, 0xE0, 0xE0), QColor(0x7A, 0x7A, 0x7A), QColor(0x5C, 0x5C, 0x5C), QColor(0x4A, 0x4A, 0x4A),
                QColor(0x2A, 0x2A, 0x2A), QColor(0x1A, 0x1A, 0x1A), QColor(0x00, 0x00, 0x00), QColor(0x3A, 0x3A, 0x3A),
                ThemeColor(NamedColor::brand).ink(ColorScheme::dark)};
    }
    return {QColor(0xEC, 0xEC, 0xEC), QColor(0xFF, 0xFF, 0xFF), QColor(0xF5, 0xF5, 0xF5), QColor(0xFC, 0xFC, 0xFC),
            QColor(0x1D, 0x1D, 0x1F), QColor(0xA0, 0xA0, 0xA0), QColor(0xFF, 0xFF, 0xFF), QColor(0xF2, 0xF2, 0xF2),
            QColor(0xC4, 0xC4, 0xC4), QColor(0xA0, 0xA0, 0xA0), QColor(0x50, 0x50, 0x50), QColor(0xFF, 0xFF, 0xFF),
            ThemeColor(NamedColor::brand).ink(ColorScheme::light)};
}

const QPalette& platformPalette() {
    // The static is set on the first call and keeps that value, whatever palette the application
    // gets later.
    static const QPalette palette = QGuiApplication::palette();
    return palette;
}

}  // namespace

namespace Theme {

QPalette palette(ColorScheme scheme) {
    const Roles r = roles(scheme);
    QPalette p;
    p.setColor(QPalette::Window, r.window);
    p.setColor(QPalette::WindowText, r.text);
    p.setColor(QPalette::Base, r.base);
    p.setColor(QPalette::AlternateBase, r.alternateBase);
    p.setColor(QPalette::Text, r.text);
    p.setColor(QPalette::Button, r.button);
    p.setColor(QPalette::ButtonText, r.text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Light, r.light);
    p.setColor(QPalette::Midlight, r.midlight);
    p.setColor(QPalette::Mid, r.mid);
    p.setColor(QPalette::Dark, r.dark);
    p.setColor(QPalette::Shadow, r.shadow);
    p.setColor(QPalette::Highlight, namedColor(NamedColor::brand, scheme));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, r.link);
    p.setColor(QPalette::LinkVisited, r.link);
    p.setColor(QPalette::ToolTipBase, r.toolTip);
    p.setColor(QPalette::ToolTipText, r.text);
    p.setColor(QPalette::PlaceholderText, namedColor(NamedColor::tertiary, scheme));
    // setColor without a group writes the role for the disabled group as well, so these overrides
    // have to follow the general colours.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, r.disabledText);
    }
    p.setColor(QPalette::Disabled, QPalette::Highlight, r.mid);
    return p;
}

void apply(ColorScheme scheme) {
    // Called for its effect alone: it captures the platform's palette before setPalette below
    // replaces it.
    platformPalette();
    // The style is installed once and kept over later scheme changes; QApplication takes ownership
    // of it.
    if (!qobject_cast<StudioStyle*>(QApplication::style())) QApplication::setStyle(new StudioStyle);
    QApplication::setPalette(palette(scheme));
}

ColorScheme platformScheme() { return schemeOf(platformPalette()); }

}  // namespace Theme
