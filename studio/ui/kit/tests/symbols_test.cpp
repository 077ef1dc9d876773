/*
 * Checks the symbol table against files on disk and the drawn symbols against the colours they
 * should have. The first test walks the table and looks at files alone; the tests of colour draw
 * pixmaps and hand their images to expectTinted, which judges them pixel by pixel. The warning
 * counter is a global shared by the message handler and the last test. Theme::apply works on the
 * whole application, so the scheme test leaves the light scheme in force.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>

#include "ui/kit/icon_theme.h"
#include "ui/kit/symbol_icon.h"
#include "ui/kit/symbols.h"
#include "ui/kit/theme.h"
#include "ui_fixture.h"

namespace {

class SymbolsTest : public ::testing::Test, protected UiApplication {};

// Exactly the named file: Qt's own lookup would have passed "media-playback-start-nonexistent".
TEST_F(SymbolsTest, EveryThemeSymbolIsAFileOfThatNameInBreezeOrAdwaita) {
    int drawn = 0;
    for (const QString& symbol : Symbols::names()) {
        SCOPED_TRACE(symbol.toStdString());
        const QString icon = Symbols::themeIcon(symbol);
        if (icon.isEmpty()) {
            EXPECT_TRUE(QFile::exists(Symbols::drawing(symbol)));
            ++drawn;
            continue;
        }
        const QFileInfo file(IconTheme::file(icon));
        ASSERT_TRUE(file.exists()) << icon.toStdString();
        EXPECT_EQ(file.completeBaseName(), icon);
        EXPECT_TRUE(file.filePath().startsWith("/usr/share/icons/breeze/") ||
                    file.filePath().startsWith("/usr/share/icons/Adwaita/"))
            << file.filePath().toStdString();
    }
    // The count of symbols without a theme icon is pinned, so one that loses its theme name by
    // mistake fails here; adding a drawn symbol means raising the number.
    EXPECT_EQ(drawn, 8);
    EXPECT_TRUE(QFile::exists(Symbols::appIconFile));
    EXPECT_EQ(IconTheme::file("media-playback-start-nonexistent"), QString());
}

// Every visible pixel carries the tint, and the artwork really shows.
void expectTinted(const QImage& image, const QColor& tint) {
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    int opaque = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            const QColor c = pixels.pixelColor(x, y);
            // Faint edge pixels are skipped: where colour is stored premultiplied, one at alpha 20
            // can come back about 255 / 20 / 2, or 6 levels, off, which is more than the tolerance
            // of 4.
            if (c.alpha() < 64) continue;
            ++opaque;
            ASSERT_NEAR(c.red(), tint.red(), 4) << x << "," << y;
            ASSERT_NEAR(c.green(), tint.green(), 4) << x << "," << y;
            ASSERT_NEAR(c.blue(), tint.blue(), 4) << x << "," << y;
        }
    }
    // A blank image would pass the loop unchecked, so over a twentieth must be visible: more than
    // 204 of the 4096 pixels of a 64 by 64 image.
    EXPECT_GT(opaque, pixels.width() * pixels.height() / 20);
}

TEST_F(SymbolsTest, ATintedSymbolIsDrawnInItsColourAtTheSizeAsked) {
    const QColor tint(200, 30, 40);
    for (const char* symbol :
         {"play.fill", "moon.fill", "slider.horizontal.3", "waveform", "waveform.circle.fill", "leaf.fill"}) {
        SCOPED_TRACE(symbol);
        const QPixmap pixmap = symbolPixmap(symbol, 32, tint, 2);
        EXPECT_EQ(pixmap.size(), QSize(64, 64));
        expectTinted(pixmap.toImage(), tint);
        expectTinted(symbolIcon(symbol, tint).pixmap(24).toImage(), tint);
    }
}

TEST_F(SymbolsTest, AnIconTakesItsColourFromTheSchemeInForceEachTimeItIsDrawn) {
    // Both icons are made before either scheme is applied, so a colour fixed at creation or kept
    // from the dark round fails in the light one.
    const QIcon byRole = symbolIcon(QStringLiteral("play.fill"), QPalette::ButtonText);
    const QIcon byName = symbolIcon(QStringLiteral("play.fill"), NamedColor::brand);
    for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
        Theme::apply(scheme);
        expectTinted(byRole.pixmap(24).toImage(), Theme::palette(scheme).color(QPalette::ButtonText));
        expectTinted(byName.pixmap(24).toImage(), ThemeColor(NamedColor::brand).ink(scheme));
    }
}

int warnings = 0;
void countWarnings(QtMsgType type, const QMessageLogContext&, const QString&) {
    if (type == QtWarningMsg) ++warnings;
}

TEST_F(SymbolsTest, AnUnknownNameGivesNoIconAndOneWarning) {
    warnings = 0;
    // Qt takes a plain function pointer, hence the global counter. The previous handler is back
    // before the expectations run, so their own output is not swallowed. The two lookups of one
    // name may warn once between them.
    const QtMessageHandler previous = qInstallMessageHandler(countWarnings);
    const bool nullIcon = symbolIcon("no.such.symbol", QPalette::Text).isNull();
    const bool nullPixmap = symbolPixmap("no.such.symbol", 16, Qt::red).isNull();
    qInstallMessageHandler(previous);
    EXPECT_TRUE(nullIcon);
    EXPECT_TRUE(nullPixmap);
    EXPECT_EQ(warnings, 1);
}

}  // namespace
