/*
 * Drives Appearance through edits of the stored workspace and checks that each one reaches the
 * application palette, a window colour and an already visible label. The palette belongs to the
 * whole process, so the fixture puts the light scheme back when a test ends.
 */
#include "ui/kit/appearance.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>

#include "store/studio_store.h"
#include "ui/kit/desktop_color_scheme.h"
#include "ui/kit/foreground.h"
#include "ui/kit/theme.h"
#include "ui_fixture.h"

namespace {

class AppearanceTest : public UiFixture {
protected:
    ~AppearanceTest() override { Theme::apply(ColorScheme::light); }

    static ColorScheme applied() { return schemeOf(QApplication::palette()); }
};

TEST_F(AppearanceTest, TheStoredAppearanceSetsTheWholeApplicationsSchemeAndSystemFollowsTheDesktop) {
    const auto store = makeStore();
    DesktopColorScheme desktop;  // no session bus here: the platform's palette decides
    Appearance appearance(*store, desktop);
    QSignalSpy changes(&appearance, &Appearance::schemeChanged);
    QLabel label("Secondary text");
    setForeground(label, NamedColor::secondary);
    label.show();

    struct Case {
        const char* stored;
        ColorScheme expected;
    };
    // Dark comes before both "System" and the unknown "Sepia", so on a light platform each has to
    // cause a real switch back to pass.
    for (const Case& c : {Case{"Dark", ColorScheme::dark}, Case{"Light", ColorScheme::light},
                          Case{"Dark", ColorScheme::dark}, Case{"System", Theme::platformScheme()},
                          Case{"Dark", ColorScheme::dark}, Case{"Sepia", Theme::platformScheme()}}) {
        SCOPED_TRACE(c.stored);
        store->editWorkspace([&](Workspace& w) { w.appearance = c.stored; });
        // Qt hands the new palette to the widgets through posted events.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(appearance.scheme(), c.expected);
        EXPECT_EQ(applied(), c.expected);
        EXPECT_EQ(QApplication::palette().color(QPalette::Window), Theme::palette(c.expected).color(QPalette::Window));
        // The label was coloured before the loop, so this shows that its foreground is worked out
        // again for the new scheme.
        EXPECT_EQ(label.palette().color(QPalette::WindowText), namedColor(NamedColor::secondary, c.expected));
    }
    // Counted after the loop, so that an edit to an unrelated field can be shown to raise no
    // further signal.
    const qsizetype switches = changes.count();
    store->editWorkspace([](Workspace& w) { w.language = "de"; });
    EXPECT_EQ(changes.count(), switches);
}

}  // namespace
