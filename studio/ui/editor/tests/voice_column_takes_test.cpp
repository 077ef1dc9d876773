/*
 * Drives the inspector's list of takes through its buttons and rows, and checks both the store's
 * state and what the rows show. Takes are stored oldest first but listed newest first, so the
 * tests translate between row numbers and take indexes throughout. Actions go through the store or
 * its player, and settle() lets the views catch up before they are read.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "voice_column_fixture.h"
#include "ui/editor/voice_column_take_row.h"
#include "ui/editor/takes_section.h"
#include "ui/editor/voice_column.h"
#include "ui/kit/round_symbol_button.h"
#include "ui/kit/symbol_view.h"

namespace {

class VoiceInspectorTakesTest : public VoiceColumnFixture {
protected:
    // Two segments; the first has three takes of 1, 2 and 3 seconds, the second one take.
    void openWithTakes(std::optional<int> selected = std::nullopt) {
        VoiceProject project;
        project.segments = {Segment{.name = QStringLiteral("One")}, Segment{.name = QStringLiteral("Two")}};
        for (int i = 0; i < 3; ++i) project.segments[0].takes.push_back(takeWithFile(i + 1.0, i));
        project.segments[0].takes[1].favorite = true;
        project.segments[0].takes[0].text = QStringLiteral("The oldest take's words.");
        project.segments[1].takes.push_back(takeWithFile(1.0, 5));
        // The index counts in stored order, so 0 selects the oldest take, which the list shows in
        // its bottom row.
        if (selected) project.segments[0].selectedTakeID = project.segments[0].takes[size_t(*selected)].id;
        start(project);
        inspector = std::make_unique<VoiceInspector>(*store, views.platform());
        showAt(*inspector, {290, 1200});
    }

    TakesSection& takes() const { return *inspector->takes(); }
    // Rows run opposite to the stored takes: with three takes, row(0) shows takes[2] and row(2)
    // shows takes[0]. An index past the end throws.
    VoiceColumnTakeRow& row(int fromTop) const { return *takes().rows().at(size_t(fromTop)); }
    QStringList playSymbols() const {
        QStringList symbols;
        for (const VoiceColumnTakeRow* r : takes().rows()) symbols << r->playButton()->symbol();
        return symbols;
    }
    const Segment& first() const { return project().segments[0]; }

    // Belongs to the derived class, so it is destroyed before the fixture releases the store it
    // refers to.
    std::unique_ptr<VoiceInspector> inspector;
};

TEST_F(VoiceInspectorTakesTest, ListsTakesNewestFirstAndUseSelectsOne) {
    openWithTakes();
    EXPECT_EQ(takes().header()->text(), "Segment Takes · 3");
    ASSERT_EQ(takes().rows().size(), 3u);
    EXPECT_EQ(row(0).title()->text(), "Take 3 · 0:03");
    EXPECT_EQ(row(1).title()->text(), "Take 2 · 0:02");
    EXPECT_EQ(row(2).title()->text(), "Take 1 · 0:01");
    // takeWithFile() was given minute 0 for this take, hence 14:00 local time.
    EXPECT_EQ(row(2).detail()->text(), "Balanced · 2:00 PM");
    EXPECT_EQ(row(2).playButton()->accessibleName(), "Play take 1");
    EXPECT_TRUE(row(1).star()->isVisible());
    EXPECT_FALSE(row(0).star()->isVisible());
    // No take is selected yet, so there are no words to show.
    EXPECT_FALSE(takes().selectedText()->isVisible());

    row(2).useButton()->click();
    settle();
    EXPECT_EQ(first().selectedTakeID, first().takes[0].id);
    // Choosing a take for use must not start playback.
    EXPECT_FALSE(store->player().isPlaying());
    EXPECT_TRUE(row(2).isSelected());
    EXPECT_TRUE(row(2).check()->isVisible());
    EXPECT_EQ(row(2).check()->accessibleName(), "Selected for export");
    EXPECT_EQ(row(2).look().fill.opacity, 0.08);
    EXPECT_TRUE(row(0).useButton()->isVisible());
    EXPECT_TRUE(row(1).useButton()->isVisible());
    EXPECT_EQ(takes().selectedText()->text(), "The oldest take's words.");

    // The click goes to the row itself rather than to one of its buttons.
    QTest::mouseClick(&row(0), Qt::LeftButton, {}, QPoint(150, 5));
    settle();
    EXPECT_EQ(first().selectedTakeID, first().takes[2].id) << "a click on an unselected row selects it";
    EXPECT_FALSE(store->player().isPlaying());
    takes().historyButton()->click();
    EXPECT_EQ(store->page(), AppPage::history);
}

TEST_F(VoiceInspectorTakesTest, PlayRestartsThePlayingTakeAndOnlyItsRowShowsPause) {
    openWithTakes(0);
    row(2).playButton()->click();
    settle();
    EXPECT_TRUE(store->player().isPlaying());
    EXPECT_EQ(playSymbols(), QStringList({"play.fill", "play.fill", "pause.fill"}));
    // The take lasts 1 s, so 0.6 s of clock time keeps it short of its end.
    clock.advance(std::chrono::milliseconds(600));
    EXPECT_GT(store->player().position(), 0.4);

    row(2).playButton()->click();
    settle();
    EXPECT_TRUE(store->player().isPlaying());
    // An exact comparison works because the virtual clock does not move between the press and this
    // check.
    EXPECT_EQ(store->player().position(), 0) << "pressed again, the take starts from the beginning";

    // Plays a take of the other segment, so the player is busy while none of the listed rows is
    // the one playing.
    store->player().load(fileOf(project().segments[1].takes[0]), true);
    settle();
    ASSERT_TRUE(store->player().isPlaying());
    EXPECT_EQ(store->player().loadedURL(), fileOf(project().segments[1].takes[0]));
    EXPECT_EQ(playSymbols(), QStringList({"play.fill", "play.fill", "play.fill"}));
}

TEST_F(VoiceInspectorTakesTest, ADanglingSelectionAndNoTakesShowNothingSelected) {
    openWithTakes();
    // A new id matches none of the segment's takes, as if the selected take had gone.
    store->mutateSegment(first().id, [](Segment& s) { s.selectedTakeID = QUuid::createUuid(); });
    settle();
    for (const VoiceColumnTakeRow* r : takes().rows()) EXPECT_FALSE(r->isSelected());
    EXPECT_FALSE(takes().selectedText()->isVisible());
    // The placeholder depends on the list being empty, not on the selection, and three takes are
    // still listed.
    EXPECT_FALSE(takes().placeholder()->isVisible());

    // Replaces both segments, including the selected one, with a single segment that has no takes.
    store->mutateProject([](VoiceProject& p) { p.segments = {Segment{}}; });
    settle();
    EXPECT_TRUE(takes().placeholder()->isVisible());
    unselectProject();
    EXPECT_TRUE(takes().placeholder()->isVisible());
}

}  // namespace
