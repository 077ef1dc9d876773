/*
 * Checks the sizes of the studio window, its sidebar and the settings window on real widgets.
 * Every test calls open() first, which builds the windows the fixture then hands out. Geometry is
 * read after settle() where a resize or a showing has to work through the event loop first.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenuBar>
#include <QMouseEvent>
#include <QSplitter>

#include "window_fixture.h"

namespace {

class StudioWindowTest : public WindowFixture {};

TEST_F(StudioWindowTest, OpensAtItsDefaultSizeAndKeepsItsMinimum) {
    open();
    EXPECT_EQ(window->windowTitle(), "Fennimar Voice");
    EXPECT_EQ(root().size(), QSize(1240, 850) - QSize(0, window->menuBar()->height()));
    // Asks for less than the minimum, so the request is clamped and the root ends at 1020 by 700,
    // not 600 by 400.
    window->resize(600, 400);
    settle();
    EXPECT_EQ(root().size(), QSize(1020, 700));
}

TEST_F(StudioWindowTest, TheSidebarStartsAtItsIdealWidthAndStaysWithinItsLimits) {
    open();
    QSplitter& split = splitView();
    EXPECT_EQ(split.sizes().front(), 200);
    // Drags the handle by dx points.
    const auto drag = [&](int dx) {
        QSplitterHandle* handle = split.handle(1);
        const QPoint grip = handle->rect().center();
        const QPoint to = grip + QPoint(dx, 0);
        // The handle gets the three events of a real drag. The move names no button of its own but
        // reports the left one as held, because a splitter handle follows the pointer only while
        // that button is down.
        QMouseEvent press(QEvent::MouseButtonPress, grip, handle->mapToGlobal(grip), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent move(QEvent::MouseMove, to, handle->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, to, handle->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(handle, &press);
        QApplication::sendEvent(handle, &move);
        QApplication::sendEvent(handle, &release);
        return split.sizes().front();
    };
    // The drags build on one another. 200 - 100 would be 100 and stops at 180, then 180 + 300
    // would be 480 and stops at 240. The last one goes 20 back from 240 and must land strictly
    // between the limits.
    EXPECT_EQ(drag(-100), 180);
    EXPECT_EQ(drag(300), 240);
    const int within = drag(-20);
    EXPECT_GT(within, 180);
    EXPECT_LT(within, 240);
}

TEST_F(StudioWindowTest, TheSettingsWindowHasAFixedFrameAndTheSettingsPage) {
    open();
    settings->present();
    settle();
    EXPECT_TRUE(settings->isVisible());
    EXPECT_EQ(settings->size(), QSize(780, 650));
    EXPECT_EQ(settings->minimumSize(), settings->maximumSize());
    ASSERT_NE(settings->page(), nullptr);
    EXPECT_EQ(settings->page()->objectName(), "page.Settings");
}

}  // namespace
