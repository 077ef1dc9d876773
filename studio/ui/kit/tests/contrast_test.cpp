/*
 * Measures the contrast of the kit's colours in the light and dark schemes. pairs() lists each ink
 * with the background it lies on and the ratio it must reach, and one test walks that list for
 * both schemes. The other tests cover the order of the label levels, the brand colour as fill and
 * as ink, links after a scheme switch, and the contrast functions themselves. A view that draws a
 * new combination needs a row in pairs() to be covered.
 */
#include "ui/kit/contrast.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPushButton>

#include "ui/kit/prominent_button.h"
#include "ui/kit/studio_style.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/theme.h"
#include "ui_fixture.h"

namespace {

using Contrast = UiFixture;

// Minimum ratios as in the WCAG AA level: 4.5:1 for normal text, 3:1 for graphics and control
// marks.
constexpr double kText = 4.5;
constexpr double kMark = 3;

struct Pair {
    const char* name;
    QColor ink;
    QColor background;
    double minimum;
};

// Flattens a translucent colour onto its background, so the ratio is measured on the colour that
// is really seen.
QColor over(const ThemeColor& color, const QColor& background, ColorScheme scheme) {
    return composited(color.resolve(scheme), background);
}

// The text, symbol and mark colours the views draw, each on the backgrounds it is drawn on, in one scheme.
std::vector<Pair> pairs(ColorScheme scheme) {
    const QPalette p = Theme::palette(scheme);
    const QColor window = p.color(QPalette::Window);
    const QColor field = p.color(QPalette::Base);
    std::vector<Pair> list = {
        {"window text", p.color(QPalette::WindowText), window, kText},
        {"field text", p.color(QPalette::Text), field, kText},
        {"button text", p.color(QPalette::ButtonText), p.color(QPalette::Button), kText},
        {"tool tip", p.color(QPalette::ToolTipText), p.color(QPalette::ToolTipBase), kText},
        {"selected text", p.color(QPalette::HighlightedText), p.color(QPalette::Highlight), kText},
        {"link on window", p.color(QPalette::Link), window, kText},
        {"link on field", p.color(QPalette::Link), field, kText},
    };
    // Cards are themselves translucent fills, so they are flattened onto the window before text is
    // laid over them.
    const QColor tintedCard = over(ThemeColor(NamedColor::brand, 0.08), window, scheme);
    const QColor filledCard = over(NamedColor::quaternaryFill, window, scheme);
    const std::pair<const char*, NamedColor> levels[] = {
        {"primary", NamedColor::primary},
        {"secondary (and the menu buttons)", NamedColor::secondary},
        {"tertiary (dates, notes, the top bar's chevron)", NamedColor::tertiary}};
    for (const auto& [name, level] : levels) {
        // Three levels on four backgrounds give twelve rows; the level is flattened anew for each
        // because its result depends on what lies beneath.
        for (const QColor& background : {window, field, tintedCard, filledCard}) {
            list.push_back({name, over(level, background, scheme), background, kText});
        }
    }
    list.push_back({"placeholder", composited(p.color(QPalette::PlaceholderText), field), field, kText});
    // Walks the enumerators by number, so a hue added between red and presetBlue is tested without
    // a change here, while one placed outside that range is not.
    for (int n = int(NamedColor::red); n <= int(NamedColor::presetBlue); ++n) {
        const ThemeColor hue(static_cast<NamedColor>(n));
        // The tint is the hue itself at 18 percent over the window, which brings the background
        // closer to the ink than the bare window is.
        const QColor tinted = over(ThemeColor(static_cast<NamedColor>(n), 0.18), window, scheme);
        list.push_back({"hue on window", hue.ink(scheme), window, kText});
        list.push_back({"hue on field", hue.ink(scheme), field, kText});
        list.push_back({"hue on its tint (pills, badges, chips)", hue.ink(scheme), tinted, kText});
    }
    for (const NamedColor fill : {NamedColor::brand, NamedColor::presetBlue, NamedColor::green}) {
        list.push_back({"prominent button label", Qt::white, ProminentButton::fill(fill, scheme), kText});
    }
    const QColor edge = StudioStyle::markEdge(p);
    list.push_back({"check box and radio edge on window", composited(edge, window), window, kMark});
    list.push_back({"check box and radio edge in a field", composited(edge, field), field, kMark});
    list.push_back({"slider handle edge", composited(edge, window), window, kMark});
    list.push_back({"check mark", p.color(QPalette::Text), field, kMark});
    // The same colour and 0.7 opacity that SwitchButton paints its off track with; the two have to
    // change together or this row measures a colour that is not drawn.
    const QColor offTrack = over(ThemeColor(NamedColor::secondary, 0.7), window, scheme);
    list.push_back({"switch knob, off", Qt::white, offTrack, kMark});
    list.push_back({"switch knob, on", Qt::white, over(NamedColor::brand, window, scheme), kMark});
    return list;
}

TEST_F(Contrast, TextSymbolsAndControlMarksReadInBothSchemes) {
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        for (const Pair& pair : pairs(scheme)) {
            EXPECT_GE(contrastRatio(pair.ink, pair.background), pair.minimum)
                << pair.name << (scheme == ColorScheme::dark ? " (dark) " : " (light) ")
                << pair.ink.name().toStdString() << " on " << pair.background.name().toStdString();
        }
    }
}

// Readable tertiary text must not swallow the hierarchy: each level stays fainter than the one above it.
TEST_F(Contrast, LabelLevelsFallInOrderInBothSchemes) {
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        const QColor window = Theme::palette(scheme).color(QPalette::Window);
        // 21 is the highest ratio there is, so primary must fall short of pure black on white, and
        // each later level must be strictly below the one before.
        double above = 21;
        for (const NamedColor level :
             {NamedColor::primary, NamedColor::secondary, NamedColor::tertiary, NamedColor::quaternary}) {
            const double ratio = contrastRatio(over(level, window, scheme), window);
            EXPECT_LT(ratio, above) << int(level) << (scheme == ColorScheme::dark ? " (dark)" : " (light)");
            above = ratio;
        }
    }
}

TEST_F(Contrast, TheBrandFillStaysTheBrandColourAndOnlyItsInkTurnsLighterOnDark) {
    const QColor brand = namedColor(NamedColor::brand, ColorScheme::dark);
    EXPECT_EQ(ProminentButton::fill(NamedColor::brand, ColorScheme::dark), brand);
    EXPECT_EQ(Theme::palette(ColorScheme::dark).color(QPalette::Highlight), brand);
    // Ink moves away from the background to stay readable, so it is lighter than the brand on dark
    // and darker on light, while the fill keeps the brand colour itself.
    EXPECT_GT(ThemeColor(NamedColor::brand).ink(ColorScheme::dark).lightnessF(), brand.lightnessF());
    EXPECT_LT(ThemeColor(NamedColor::brand).ink(ColorScheme::light).lightnessF(), brand.lightnessF());
}

// Link buttons carry a style sheet whose transparent background would otherwise read as a dark window.
TEST_F(Contrast, LinksTakeTheInkOfTheSchemeInForce) {
    QPushButton* link = linkButton(QStringLiteral("Select segment"), TextStyle::caption, NamedColor::brand);
    link->show();
    // Light comes last, which also leaves the application in that scheme for the tests that
    // follow.
    for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
        Theme::apply(scheme);
        // The new palette reaches the button through the event loop, so reading it at once could
        // still give the old ink.
        QCoreApplication::processEvents();
        EXPECT_EQ(link->palette().color(QPalette::ButtonText), ThemeColor(NamedColor::brand).ink(scheme));
    }
    delete link;
}

TEST_F(Contrast, RatiosMatchTheGuidelinesReferencePoints) {
    // The ratio is (lighter + 0.05) / (darker + 0.05) on relative luminance, so white on black
    // gives 1.05 / 0.05 = 21.
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21, 1e-9);
    EXPECT_NEAR(contrastRatio(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.01);
    // A colour that already meets the minimum comes back unchanged; the pale blue below falls
    // short on white and has to be adjusted until it passes.
    EXPECT_EQ(readableOn(QColor(0x76, 0x76, 0x76), Qt::white, 4.5), QColor(0x76, 0x76, 0x76));
    EXPECT_GE(contrastRatio(readableOn(QColor(0xAA, 0xAA, 0xFF), Qt::white, 4.5), Qt::white), 4.5);
}

}  // namespace
