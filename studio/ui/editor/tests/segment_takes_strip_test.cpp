/*
 * Checks the take history of one segment: row order and badges, playing, starring, exporting,
 * revealing and deleting takes, and how a very long history stays cheap. The strip shows the
 * newest take at the top while the store keeps takes oldest first, so take n is takes.at(n - 1).
 * Tests act on a row's buttons or menu, let the store change, and look the row up again by its
 * number, since numbers shift after a delete and rows can come and go. The long-history tests put
 * the strip in a scroll area, where just the rows near the view exist as widgets, plus those with
 * the focus or an open menu.
 */
#include "ui/editor/segment_takes_strip.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "alert_answer.h"
#include "editor_fixture.h"
#include "ui/editor/take_row.h"
#include "ui/kit/capsule_badge.h"
#include "ui/kit/column_scroll_area.h"
#include "ui_fakes.h"

namespace {

class SegmentTakesStripTest : public EditorFixture {
protected:
    // "Opening" with three takes, the newest active, and a second segment without takes that is selected.
    std::unique_ptr<StudioStore> storeWithTakes(const QString& name = "Opening") {
        Workspace w = narration({"One.", "Two."});
        Segment& s = w.projects.front().segments.front();
        s.name = name;
        s.takes = {takeWithFile("first", 30), takeWithFile("second", 20), takeWithFile("third", 10)};
        s.selectedTakeID = s.takes.back().id;
        // The other segment is the selected one, so playing a take from this strip has to change
        // the selection too, which the playback test relies on.
        w.selectedSegment = w.projects.front().segments.back().id;
        return storeOn(w);
    }
    // Gives a reference into the store's project. Call it again after a change instead of keeping
    // the result; a test that needs a take after its deletion copies it first.
    const Segment& segment(const StudioStore& store) const { return store.project()->segments.front(); }
    std::unique_ptr<SegmentTakesStrip> stripOf(StudioStore& store) {
        return std::make_unique<SegmentTakesStrip>(store, platform, segment(store).id);
    }
    // Rows are found by object names such as "take3". The result is null when no such row is
    // built, which the long-history tests use as a check.
    static TakeRow* row(const SegmentTakesStrip& strip, int number) {
        return strip.findChild<TakeRow*>(QStringLiteral("take%1").arg(number));
    }
    // The rows in the order the strip lays them out.
    static void collect(const QLayout& layout, QList<TakeRow*>& found) {
        // The layout is walked because the order of child objects need not be the order on screen.
        // A layout item may hold a widget or a nested layout, so nested ones are searched at their
        // place in the order.
        for (int i = 0; i < layout.count(); ++i) {
            QLayoutItem* item = layout.itemAt(i);
            if (auto* r = qobject_cast<TakeRow*>(item->widget())) found << r;
            if (item->layout()) collect(*item->layout(), found);
        }
    }
    // Each row from the top: its title and the badges and Use button it shows.
    static QStringList rows(const SegmentTakesStrip& strip) {
        QList<TakeRow*> laidOut;
        collect(*strip.layout(), laidOut);
        QStringList shown;
        for (TakeRow* r : laidOut) {
            QString text = r->findChild<QLabel*>("title")->text();
            for (CapsuleBadge* b : r->findChildren<CapsuleBadge*>()) {
                // isHidden() reads the widget's own flag, so badges can be checked on a strip that
                // has not been shown.
                if (!b->isHidden()) text += " " + b->text();
            }
            if (!r->findChild<QPushButton*>("use")->isHidden()) text += " Use";
            shown << text;
        }
        return shown;
    }
    static void choose(TakeRow& r, int item) {
        // The index depends on the row's state: an inactive take has set-as-active as its second
        // item, which moves the later ones down by one. Delete is 7 for the active take and 8 for
        // another, and reveal is 5 or 6.
        r.findChild<QToolButton*>("menu")->menu()->actions().at(item)->trigger();
    }

    FakeViews views;
    ViewPlatform platform = views.platform();
};

TEST_F(SegmentTakesStripTest, RowsRunNewestFirstAndRenumberAfterADelete) {
    const auto store = storeWithTakes();
    const auto strip = stripOf(*store);
    EXPECT_EQ(strip->findChild<QLabel*>("header")->text(), "Take History (3)");
    EXPECT_EQ(rows(*strip), (QStringList{"Take 3 Latest Active", "Take 2 Use", "Take 1 Use"}));

    // Answer 1 declines, so the store still has three takes afterwards. The two zeros queued later
    // confirm one delete each.
    views.dialogs->answers = {1};
    choose(*row(*strip, 3), 7);
    settle();
    EXPECT_EQ(segment(*store).takes.size(), 3u);
    EXPECT_EQ(views.dialogs->asked.at(0).message, "Move this take to the Trash?");
    EXPECT_EQ(views.dialogs->asked.at(0).informativeText,
              "Only this audio take is removed. Your script and other takes are kept.");

    views.dialogs->answers = {0, 0};
    choose(*row(*strip, 3), 7);
    settle();
    // With the active take gone, the newest remaining one becomes active. Numbers come from the
    // position in the list, so there is again a Take 2 and a Take 1.
    EXPECT_EQ(rows(*strip), (QStringList{"Take 2 Latest Active", "Take 1 Use"}));
    choose(*row(*strip, 1), 8);  // not active: set-as-active comes second
    settle();
    EXPECT_EQ(rows(*strip), (QStringList{"Take 1 Latest Active"}));
    // The number alone would not tell which take was removed. The text shows that "second" is left
    // and is now called Take 1.
    EXPECT_EQ(segment(*store).takes.front().text, "second");

    // The first store's pending write would otherwise land over the bare workspace.
    store->waitForSaves();
    const auto bare = storeOn(narration({"One."}));
    // A segment without takes has nothing to list, so its strip hides itself.
    EXPECT_TRUE(SegmentTakesStrip(*bare, views.platform(), bare->project()->segments.front().id).isHidden());
}

TEST_F(SegmentTakesStripTest, MoveToTrashInTheRealQuestionTrashesTheTake) {
    const auto store = storeWithTakes();
    // This must come before stripOf(), because the strip is given the platform when it is made.
    platform.dialogs = Dialogs::host();
    const auto strip = stripOf(*store);
    strip->show();
    // A copy, because the path is needed after the take has left the store.
    const AudioTake newest = segment(*store).takes.back();

    const auto answer = answerNextAlert(QStringLiteral("Move to Trash"));
    choose(*row(*strip, 3), 7);
    ASSERT_TRUE(waitUntil([&] { return segment(*store).takes.size() == 2; }));
    EXPECT_TRUE(answer->clicked);
    EXPECT_EQ(answer->message, "Move this take to the Trash?");
    EXPECT_FALSE(QFile::exists(library().url(newest.path)));
    EXPECT_EQ(segment(*store).takes.back().text, "second");
}

TEST_F(SegmentTakesStripTest, PlayPausesAndResumesTheActiveTakeAndRestartsAnother) {
    const auto store = storeWithTakes();
    const auto strip = stripOf(*store);
    AudioPlayer& player = store->player();
    // Finds the button by take number on each call, so no pointer to a row has to outlive a store
    // change.
    const auto playOf = [&](int n) { return row(*strip, n)->findChild<QAbstractButton*>("play"); };
    const QString newest = library().url(segment(*store).takes.back().path);

    playOf(3)->click();  // the active take of a segment that is not selected
    settle();
    EXPECT_EQ(store->segment()->id, segment(*store).id);
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(player.loadedURL(), newest);
    EXPECT_EQ(playOf(3)->accessibleName(), "Pause Take 3");
    // Counts how often the fake audio has been opened so far. Pausing and resuming must leave it
    // unchanged, because opening the file again would lose the position.
    const int opened = fakes.audio->opened;
    playOf(3)->click();
    settle();
    EXPECT_FALSE(player.isPlaying());
    playOf(3)->click();
    settle();
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(fakes.audio->opened, opened);  // resumed, not reloaded

    // For a take that is not active, play first makes it the active one and then loads and starts
    // its file. The Active badge moves from Take 3 to Take 1, and Take 3 gets a Use button.
    playOf(1)->click();
    settle();
    EXPECT_EQ(segment(*store).selectedTakeID, segment(*store).takes.front().id);
    EXPECT_EQ(player.loadedURL(), library().url(segment(*store).takes.front().path));
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(rows(*strip), (QStringList{"Take 3 Latest Use", "Take 2 Use", "Take 1 Active"}));

    // Playback is paused first, so that the check below can show that Use switches the active take
    // without starting it.
    player.toggle();
    row(*strip, 2)->findChild<QPushButton*>("use")->click();
    settle();
    EXPECT_EQ(segment(*store).selectedTakeID, segment(*store).takes.at(1).id);
    EXPECT_FALSE(player.isPlaying());
}

TEST_F(SegmentTakesStripTest, StarTogglesTheFavourite) {
    const auto store = storeWithTakes();
    const auto strip = stripOf(*store);
    auto* star = row(*strip, 2)->findChild<QAbstractButton*>("star");
    EXPECT_EQ(star->accessibleName(), "Star take");
    star->click();
    settle();
    EXPECT_EQ(segment(*store).takes.at(1).favorite, true);
    // The row is looked up again rather than read through star, since the store change may have
    // replaced it.
    EXPECT_EQ(row(*strip, 2)->findChild<QAbstractButton*>("star")->accessibleName(), "Unstar take");
}

TEST_F(SegmentTakesStripTest, ExportSuggestsASafeFileNameAndPassesTheTakesName) {
    const auto store = storeWithTakes("Intro/Part: A");
    const auto strip = stripOf(*store);
    // The first file panel is cancelled and the second returns a path. After the cancel no export
    // may be running or recorded.
    views.filePanels->answers = {std::nullopt, path("out.mp3")};
    choose(*row(*strip, 3), 4);  // the newest take is active: no set-as-active item
    settle();
    EXPECT_FALSE(store->exporting());
    EXPECT_TRUE(store->workspace().exports.empty());
    choose(*row(*strip, 3), 4);
    ASSERT_TRUE(waitUntil([&] { return !store->workspace().exports.empty(); }));
    ASSERT_EQ(views.filePanels->requests.size(), 2u);
    const FilePanelRequest& request = views.filePanels->requests.back();
    // The slash and the colon cannot stay in a file name, so each becomes a hyphen: "Intro/Part:
    // A" gives "Intro-Part- A", then "-Take-3.mp3" follows. The notice keeps the name as the user
    // wrote it.
    EXPECT_EQ(request.selectedFile, "Intro-Part- A-Take-3.mp3");
    EXPECT_EQ(request.defaultSuffix, "mp3");
    EXPECT_TRUE(store->notice().value_or("").startsWith("Exported “Intro/Part: A Take 3” as MP3"));

    choose(*row(*strip, 3), 5);
    ASSERT_EQ(fakes.services->revealed.size(), 1u);
    EXPECT_EQ(fakes.services->revealed[0], library().url(segment(*store).takes.back().path));
}

TEST_F(SegmentTakesStripTest, ATakeWhosePathLeavesTheLibraryShowsButPlaysAndRevealsNothing) {
    Workspace w = narration({"One."});
    Segment& s = w.projects.front().segments.front();
    s.takes = {takeWithFile("kept", 10), takeWithFile("moved", 10)};
    // The path climbs out of the library folder. The take stays in the history, but its file must
    // not be handed to the system to reveal.
    s.takes.back().path = "../outside.wav";
    s.selectedTakeID = s.takes.front().id;
    const auto store = storeOn(w);
    const auto strip = stripOf(*store);
    EXPECT_EQ(rows(*strip), (QStringList{"Take 2 Latest Use", "Take 1 Active"}));
    // Take 1 is the active one here, so Take 2's menu has the extra item and reveal is at 6.
    choose(*row(*strip, 2), 6);
    settle();
    EXPECT_TRUE(fakes.services->revealed.empty());
    EXPECT_FALSE(store->player().isPlaying());
}

// A strip of many takes in a scroll area, as the studio page holds it, with the number of the row holding the focus.
class LongStripTest : public SegmentTakesStripTest {
protected:
    void SetUp() override {
        Workspace w = narration({"One."});
        Segment& s = w.projects.front().segments.front();
        // The takes need no audio files, as these tests do not play them. The first is active, and
        // with the newest on top its row is the last of 300, far outside the first view.
        for (int n = 1; n <= 300; ++n) s.takes.push_back({.created = *fakes.now, .duration = 1, .text = QString::number(n)});
        s.selectedTakeID = s.takes.front().id;
        store = storeOn(w);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->addWidget(new SegmentTakesStrip(*store, platform, segment(*store).id, content));
        area.reset(columnScrollArea(content));
        area->resize(700, 400);
        area->show();
        settle();
    }
    SegmentTakesStrip& strip() const { return *area->findChild<SegmentTakesStrip*>(); }
    // Counts the rows that exist as widgets, which is far fewer than the takes in the store.
    int built() const { return int(strip().findChildren<TakeRow*>().size()); }
    QScrollBar& bar() const { return *area->verticalScrollBar(); }
    void scrollTo(int value) {
        bar().setValue(value);
        settle();
    }
    static int focusedRow() {
        // The focus sits on a button inside a row, so the search climbs through the parents to the
        // row. Takes count from 1, so 0 means that the focus is in no row.
        for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
            if (auto* r = qobject_cast<TakeRow*>(w)) return r->state().number;
        }
        return 0;
    }
    bool inView(const TakeRow& r) const {
        // The row's rectangle is mapped into the viewport, and it must lie inside completely: a
        // row cut at the edge does not count as in view.
        const QRect shown(r.mapTo(area->viewport(), QPoint(0, 0)), r.size());
        return area->viewport()->rect().contains(shown);
    }

    // The store is declared before the area because members are destroyed in reverse order: the
    // area takes the strip with it while the store the strip refers to still exists.
    std::unique_ptr<StudioStore> store;
    std::unique_ptr<QScrollArea> area;
};

TEST_F(LongStripTest, BuildsOnlyTheRowsNearTheViewKeepingTheirHeightAndTheRowWithAnOpenMenu) {
    // Row 300 is the top one and exists now. Its height is taken before scrolling, since the row
    // is gone afterwards.
    const int rowHeight = row(strip(), 300)->height();
    EXPECT_LT(built(), 40);
    // The strip is as tall as if each row were built. Without that reserved space the scroll range
    // would change as rows come and go.
    EXPECT_GT(strip().height(), 300 * rowHeight);
    scrollTo(bar().maximum());
    ASSERT_NE(row(strip(), 1), nullptr);
    EXPECT_TRUE(inView(*row(strip(), 1)));
    EXPECT_EQ(row(strip(), 300), nullptr);
    EXPECT_LT(built(), 40);
    EXPECT_EQ(rows(strip()).back(), "Take 1 Active");

    // A row whose menu is open stays while the view moves away and the store changes.
    scrollTo(0);
    // This pointer is used again after scrolling and a store change, so it stays valid only if the
    // strip keeps the row that owns the open menu.
    QMenu* menu = row(strip(), 299)->findChild<QToolButton*>("menu")->menu();
    menu->popup(area->mapToGlobal(QPoint(20, 20)));
    scrollTo(bar().maximum());
    // Index 298 is take 299. The row kept outside the view must still follow the store, so its
    // star is expected to change.
    store->toggleFavorite(segment(*store).takes.at(298).id);
    settle();
    ASSERT_NE(row(strip(), 299), nullptr);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(row(strip(), 299)->findChild<QAbstractButton*>("star")->accessibleName(), "Unstar take");
    menu->close();
}

TEST_F(LongStripTest, TabWalksIntoRowsNotBuiltYetAndTheFocusedRowOutlivesScrollingAndChanges) {
    // Forward from the top, then back from the bottom, each press staying on its row or moving to the next.
    const auto walk = [&](int from, Qt::KeyboardModifier direction) {
        row(strip(), from)->findChild<QAbstractButton*>("play")->setFocus();
        int previous = from;
        // A row has several tab stops, so 120 presses cross fewer than 120 rows. The walks are
        // expected to pass about 20 at least, well beyond the rows built at the start.
        for (int press = 0; press < 120; ++press) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, direction);
            settle();
            const int now = focusedRow();
            // With the newest on top, Tab lowers the number by one and Shift+Tab raises it. A
            // skipped row fails here, and so does lost focus, which reads as 0.
            EXPECT_TRUE(now == previous || now == previous + (direction == Qt::ShiftModifier ? 1 : -1)) << now;
            previous = now;
        }
        EXPECT_TRUE(inView(*row(strip(), previous)));
        return previous;
    };
    // Row 1 exists only near the bottom, so the view goes there before walk() asks for its play
    // button.
    scrollTo(bar().maximum());
    EXPECT_GT(walk(1, Qt::ShiftModifier), 20);
    scrollTo(0);
    const int previous = walk(300, Qt::NoModifier);
    EXPECT_LT(previous, 280);
    EXPECT_GT(bar().value(), 0);

    const int value = bar().value();
    // Take 1 is far from the view. Neither its change nor the unrelated notice may move the focus,
    // shift the scroll position or build its row.
    store->toggleFavorite(segment(*store).takes.at(0).id);
    store->showNotice(QStringLiteral("Unrelated"));
    settle();
    EXPECT_EQ(focusedRow(), previous);
    EXPECT_EQ(bar().value(), value);
    EXPECT_EQ(row(strip(), 1) == nullptr, true);

    // The view goes to both ends in turn, leaving the focused row outside. That row is kept in
    // addition to the rows near the view; if it were removed, the keyboard focus would be lost.
    scrollTo(bar().maximum());
    EXPECT_EQ(focusedRow(), previous);
    EXPECT_LT(built(), 45);
    scrollTo(0);
    EXPECT_EQ(focusedRow(), previous);
    // The kept row must not pull the view back to itself.
    EXPECT_EQ(bar().value(), 0);
}

}  // namespace
