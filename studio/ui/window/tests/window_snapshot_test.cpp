/*
 * Renders the studio root at fixed sizes in the light and the dark scheme, with short, long and
 * Burmese content. Each picture is taken under its own name, and what is asserted is the size of
 * the returned image. A workspace is opened first, the window is brought to the size of the
 * picture, and the scheme is switched just before each picture.
 */
#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>

#include "store/engine_seam.h"
#include "ui/kit/snapshot.h"
#include "ui/kit/theme.h"
#include "window_fixture.h"

namespace {

class WindowSnapshotTest : public WindowFixture {
protected:
    // The scheme is not part of the window and outlives it. Without this, tests that run later in
    // the same process would start in the dark scheme the last picture left.
    ~WindowSnapshotTest() override { Theme::apply(ColorScheme::light); }
};

TEST_F(WindowSnapshotTest, TheStudioPageInBothSchemes) {
    open();
    for (const auto& [scheme, name] : {std::pair(ColorScheme::light, "window-light"),
                                       std::pair(ColorScheme::dark, "window-dark")}) {
        Theme::apply(scheme);
        const QImage image = snapshot(root(), QSize(1240, 850), QString::fromLatin1(name));
        EXPECT_EQ(image.size(), QSize(1240, 850));
    }
}

// The studio page at its design size on the sample project, and with a long segment name and a Burmese script.
TEST_F(WindowSnapshotTest, TheStudioPageWithItsCards) {
    Workspace burmese = quietWorkspace();
    Segment& first = burmese.projects.front().segments.front();
    first.name = QStringLiteral("မင်္ဂလာပါ — the opening of the story, told slowly and with a rather long name");
    first.text = QStringLiteral("မီးပြတိုက်စောင့်သည် သင်္ဘောများကို ရေတွက်ခဲ့သည်။ ညတိုင်း ပင်လယ်ပြင်ကို ကြည့်ခဲ့သည်။");
    burmese.language = QStringLiteral("my");
    for (const auto& [workspace, name] : {std::pair(quietWorkspace(), QStringLiteral("studio-page")),
                                          std::pair(burmese, QStringLiteral("studio-page-burmese"))}) {
        open(workspace);
        // Marks the engine as ready by hand, since the fixture's tree has none.
        EngineSeam::setReady(*store, true);
        settle();
        // The size is meant for the root, so the difference between window and root, such as the
        // menu bar, is added back.
        window->resize(QSize(1220, 860) + window->size() - root().size());
        for (const auto& [scheme, suffix] : {std::pair(ColorScheme::light, ""), std::pair(ColorScheme::dark, "-dark")}) {
            Theme::apply(scheme);
            EXPECT_EQ(snapshot(root(), QSize(1220, 860), name + QLatin1String(suffix)).size(), QSize(1220, 860));
        }
        close();
    }
}

// Scrolled into a long take history whose rows, Latin and Burmese, are built only near the view.
TEST_F(WindowSnapshotTest, TheStudioPageScrolledThroughManyTakes) {
    Workspace w = quietWorkspace();
    Segment& first = w.projects.front().segments.front();
    first.name = QStringLiteral("မင်္ဂလာပါ — the opening of the story, told slowly and with a rather long name");
    // The remainders mix the rows: every third text is Burmese, every seventh take is a favourite,
    // and durations run from 0 to 89. Take 251, for example, has an English text, a duration of 71
    // and no favourite mark.
    for (int n = 1; n <= 300; ++n) {
        first.takes.push_back({.created = *fakes.now, .duration = double(n % 90),
                               .text = n % 3 == 0 ? QStringLiteral("မီးပြတိုက်စောင့်သည် သင်္ဘောများကို ရေတွက်ခဲ့သည်။")
                                                  : QStringLiteral("The lighthouse keeper counted the ships, take %1.").arg(n),
                               .favorite = n % 7 == 0});
    }
    // Index 250 is take 251, far down the list, so the selection is not among the first rows.
    first.selectedTakeID = first.takes.at(250).id;
    open(w);
    EngineSeam::setReady(*store, true);
    window->resize(QSize(1220, 860) + window->size() - root().size());
    // The column needs its layout before it can be scrolled, because a scroll bar clamps a value
    // to the range it has at that moment. The settle() after the scroll lets the rows around the
    // new position be built.
    settle();
    auto* column = root().findChild<QScrollArea*>(QStringLiteral("scriptColumn"));
    column->verticalScrollBar()->setValue(2000);
    settle();
    for (const auto& [scheme, suffix] : {std::pair(ColorScheme::light, ""), std::pair(ColorScheme::dark, "-dark")}) {
        Theme::apply(scheme);
        EXPECT_EQ(snapshot(root(), QSize(1220, 860), QStringLiteral("studio-page-many-takes") + QLatin1String(suffix))
                      .size(),
                  QSize(1220, 860));
    }
}

}  // namespace
