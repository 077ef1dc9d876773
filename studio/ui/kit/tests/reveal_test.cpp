/*
 * Shows and hides a label inside a Reveal and checks when the holder moves, how long and where it
 * ends. Hiding or showing the label itself is the trigger, and the holder answers by animating its
 * own height. Off screen it jumps straight to the end, so the page has to be shown before any
 * motion can be seen.
 */
#include "ui/kit/reveal.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "ui/kit/snapshot.h"
#include "ui_fixture.h"

namespace {

// A shown page whose top holds a revealed label; the stretch below takes what the label gives back.
class RevealTest : public ::testing::Test, protected UiApplication {
protected:
    RevealTest() {
        label->setStyleSheet(QStringLiteral("background: #3060c0; color: white; padding: 12px"));
        reveal = new Reveal(label, Reveal::Edge::bottom, {300, QEasingCurve::InOutQuad});
        auto* column = new QVBoxLayout(&page);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(reveal);
        column->addStretch();
        page.resize(320, 200);
    }
    bool moving() const { return reveal->animation()->state() == QAbstractAnimation::Running; }
    // A stopped animation is not enough: the label must also fill the holder exactly.
    bool settled() const { return !moving() && label->geometry() == reveal->rect(); }

    QWidget page;
    QLabel* label = new QLabel(QStringLiteral("Revealed"));
    Reveal* reveal;
};

TEST_F(RevealTest, OffScreenEveryChangeIsImmediate) {
    label->hide();
    EXPECT_TRUE(reveal->isHidden());
    EXPECT_FALSE(moving());
    label->show();
    EXPECT_FALSE(reveal->isHidden());
    EXPECT_FALSE(moving());
}

TEST_F(RevealTest, OnScreenTheHolderFollowsTheChildAndEndsWithItInPlace) {
    page.show();
    label->hide();
    ASSERT_TRUE(moving());
    EXPECT_FALSE(reveal->isHidden());
    // The holder stays visible while it closes and hides only once the motion is over.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reveal->isHidden(); }));

    reveal->setNextMotion({200, QEasingCurve::InOutCubic});
    label->show();
    EXPECT_EQ(reveal->animation()->duration(), 200);
    EXPECT_EQ(reveal->animation()->easingCurve().type(), QEasingCurve::InOutCubic);
    QTest::qWait(100);
    // Taken about halfway through the 200 ms motion, yet the picture has to show the end state, so
    // the motion must be finished by then.
    const QImage after = snapshot(page, page.size(), QStringLiteral("reveal_after"));
    EXPECT_TRUE(settled());
    EXPECT_EQ(reveal->height(), label->sizeHint().height());
    // This point lies inside the label's 12 pixel padding, so it shows the background and no
    // letter.
    EXPECT_EQ(after.pixelColor(10, 2), QColor(0x30, 0x60, 0xc0));

    reveal->replay();
    // The motion set for the next change was used up by show(), so the constructor's 300 ms apply
    // again.
    EXPECT_EQ(reveal->animation()->duration(), 300);
    EXPECT_LT(reveal->sizeHint().height(), label->sizeHint().height());
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(); }));
}

}  // namespace
