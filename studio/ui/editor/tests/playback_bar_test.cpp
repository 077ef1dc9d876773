/*
 * Drives the playback bar through its own controls and through the store and player behind it,
 * then checks texts, selection and painted pixels. Each test first writes a project, loads the
 * selected take and shows the bar at a fixed size, because the pixel checks rely on that geometry.
 * Playback time comes from a clock the test moves itself. Where a change reaches the bar by way of
 * the event loop, settle() has to run before the expectations.
 */
#include "ui/editor/playback_bar.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "voice_column_fixture.h"
#include "ui/editor/take_navigator.h"
#include "ui/editor/waveform_canvas.h"
#include "ui/kit/menu_picker.h"
#include "ui/kit/round_symbol_button.h"
#include "ui/kit/stepped_slider.h"
#include "ui/kit/symbol_button.h"

namespace {

class PlaybackBarTest : public VoiceColumnFixture {
protected:
    // A project whose one segment has takes of these durations, the selected one at selected (none for -1).
    void startWithTakes(const std::vector<double>& durations, int selected, const std::vector<float>& peaks = {}) {
        // A new project already holds a segment, and the calls to front() depend on it.
        VoiceProject project;
        project.segments.front().name = QStringLiteral("Intro");
        for (size_t i = 0; i < durations.size(); ++i) {
            project.segments.front().takes.push_back(takeWithFile(durations[i], int(i), peaks));
        }
        if (selected >= 0) project.segments.front().selectedTakeID = project.segments.front().takes[size_t(selected)].id;
        start(project);
        // Loading comes before the bar is built, so the bar meets a player that already has its
        // audio.
        store->loadSelectedAudio(false);
        bar = std::make_unique<PlaybackBar>(*store, store->player(), project.segments.front().id);
        showAt(*bar, {900, 120});
    }

    const Segment& segment() const { return project().segments.front(); }

    QStringList menuItems() const {
        QStringList items;
        for (const QAction* action : bar->navigator()->takeMenuButton()->menu()->actions()) items << action->text();
        return items;
    }

    // The canvas drawn on transparency: played bars are opaque brand, faint ones brand at 30 %.
    QImage waveformPixels() const {
        WaveformCanvas& canvas = *bar->waveform();
        QImage image(canvas.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        // Passing DrawChildren alone leaves out the window background, so a pixel without a bar
        // keeps alpha 0.
        canvas.render(&image, {}, {}, QWidget::DrawChildren);
        return image;
    }

    // The middle column of bar i of 100.
    int column(int i) const { return int(bar->waveform()->width() * (i + 0.3) / 100); }

    std::unique_ptr<PlaybackBar> bar;
};

TEST_F(PlaybackBarTest, WithoutASegmentShowsThePromptAndDisabledControls) {
    startWithTakes({1.0}, 0);
    bar->setSegment(std::nullopt);
    // The segment and the player are separate sources for the bar, so both are emptied to reach
    // 0:00 / 0:00.
    store->player().clear();
    settle();
    EXPECT_FALSE(bar->playButton()->isEnabled());
    EXPECT_EQ(bar->playButton()->fill().color, (std::variant<NamedColor, QColor>(NamedColor::secondary)));
    EXPECT_EQ(bar->titleText(), "Preview take");
    EXPECT_TRUE(bar->navigator()->isHidden());
    EXPECT_FALSE(bar->speedPicker()->isEnabled());
    EXPECT_TRUE(bar->positionSlider()->isHidden());
    EXPECT_EQ(bar->timeLabel()->text(), "0:00 / 0:00");
    const QImage pixels = waveformPixels();
    EXPECT_GT(qAlpha(pixels.pixel(450, 14)), 0) << "the faint line across the middle";
    EXPECT_EQ(qAlpha(pixels.pixel(450, 10)), 0);
}

TEST_F(PlaybackBarTest, TheNavigatorStepsThroughTakesNewestFirstInItsMenu) {
    struct Case {
        std::vector<double> takes;
        int selected;
        bool navigator;
        bool previous;
        bool next;
        QString label;
        QString title;
    };
    // Selected counts from 0 in storage order, oldest first, while the labels count from 1. A
    // single take has nothing to step to, so its navigator stays hidden.
    const Case cases[] = {
        {{1.0}, 0, false, false, false, "", "Take 1 of 1 · Intro · Studio voice · Balanced · 48kHz"},
        {{1.0, 2.0, 3.0}, 0, true, false, true, "Take 1/3", "Take 1 of 3 · Intro · Studio voice · Balanced · 48kHz"},
        {{1.0, 2.0, 3.0}, 2, true, true, false, "Take 3/3", "Take 3 of 3 · Intro · Studio voice · Balanced · 48kHz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        startWithTakes(c.takes, c.selected);
        EXPECT_EQ(bar->titleText(), c.title);
        EXPECT_EQ(!bar->navigator()->isHidden(), c.navigator);
        if (!c.navigator) continue;
        EXPECT_EQ(bar->navigator()->previousButton()->isEnabled(), c.previous);
        EXPECT_EQ(bar->navigator()->nextButton()->isEnabled(), c.next);
        EXPECT_EQ(bar->navigator()->takeMenuButton()->text(), c.label);
        EXPECT_EQ(menuItems(), QStringList({"Take 3 · 0:03 · Balanced (2:02 PM)", "Take 2 · 0:02 · Balanced (2:01 PM)",
                                            "Take 1 · 0:01 · Balanced (2:00 PM)"}));
    }

    // Continues from the last case in the table, where take 3 of 3 is selected, so one step back
    // reaches index 1. Reordering the cases would break these expectations.
    bar->navigator()->previousButton()->click();
    settle();
    EXPECT_EQ(segment().selectedTakeID, segment().takes[1].id);
    EXPECT_TRUE(store->player().isPlaying());
    EXPECT_EQ(store->player().loadedURL(), fileOf(segment().takes[1]));
    EXPECT_EQ(bar->navigator()->takeMenuButton()->text(), "Take 2/3");
    // The menu lists the newest take first, so its last entry is takes[0].
    bar->navigator()->takeMenuButton()->menu()->actions().last()->trigger();
    settle();
    EXPECT_EQ(segment().selectedTakeID, segment().takes[0].id);
    EXPECT_EQ(bar->playButton()->symbol(), "pause.fill");
    EXPECT_EQ(bar->playButton()->accessibleName(), "Pause audio");
}

TEST_F(PlaybackBarTest, AZeroDurationGivesTheSliderATenthAndOnlyFaintBars) {
    // Must be set before the take is loaded for the player to report a length of zero.
    audio->duration = 0;
    startWithTakes({1.0}, 0);
    EXPECT_FALSE(bar->positionSlider()->isHidden());
    EXPECT_DOUBLE_EQ(bar->positionSlider()->minimum() * 0.001, 0);
    // The slider counts in thousandths of a second, so a maximum of 100 stands for 0.1 and the
    // range never collapses to nothing.
    EXPECT_DOUBLE_EQ(bar->positionSlider()->maximum() * 0.001, 0.1);
    const QImage pixels = waveformPixels();
    // Faint bars at 30 % have an alpha of about 77 and played ones 255, so a limit of 100 tells
    // them apart.
    for (int i = 0; i < 100; ++i) EXPECT_LT(qAlpha(pixels.pixel(column(i), 14)), 100) << i;
}

TEST_F(PlaybackBarTest, TheWaveformColoursBarsByThePlayedFractionAndKeepsEmptyOnesVisible) {
    std::vector<float> peaks(100, 0.5f);
    peaks[10] = 0;
    startWithTakes({1.0}, 0, peaks);
    store->player().seek(0.5);  // exactly where bar 50 starts
    settle();
    const QImage pixels = waveformPixels();
    const QRgb brand = ThemeColor(NamedColor::brand).resolve(*bar).rgb();
    EXPECT_EQ(pixels.pixel(column(20), 14), brand) << "played";
    // Bar 50 starts at 50 / 100 = 0.5 of a one-second take. A position equal to that start leaves
    // it faint, and 0.5001 below is enough to turn it.
    EXPECT_LT(qAlpha(pixels.pixel(column(50), 14)), 100) << "the boundary bar is not played yet";
    EXPECT_GT(qAlpha(pixels.pixel(column(10), 13)), 0) << "a silent hundredth still draws 2 points";
    // Row 13 is painted and row 11 is not, which bounds the height of the silent bar from above as
    // well.
    EXPECT_EQ(qAlpha(pixels.pixel(column(10), 11)), 0);

    store->player().seek(0.5001);
    const QImage after = waveformPixels();
    EXPECT_EQ(after.pixel(column(50), 14), brand) << "a bar turns as soon as playback passes its start";
}

TEST_F(PlaybackBarTest, TheSpeedPickerFollowsThePlayersRateAcrossLoads) {
    startWithTakes({1.0, 2.0}, 0);
    EXPECT_EQ(bar->speedPicker()->selectedIndex(), 1);
    bar->speedPicker()->itemMenu()->actions()[3]->trigger();
    EXPECT_EQ(store->player().rate(), 1.5f);
    // Loading another take must not reset the rate, neither in the player nor in the picker.
    store->selectTake(segment().takes[1].id, true);
    settle();
    EXPECT_EQ(store->player().rate(), 1.5f);
    EXPECT_EQ(bar->speedPicker()->selectedIndex(), 3);

    store->player().setRate(1.1f);
    // No option matches 1.1, so the picker shows no selection. It must not write an option back to
    // the player while doing so.
    EXPECT_EQ(bar->speedPicker()->selectedIndex(), -1);
    EXPECT_EQ(store->player().rate(), 1.1f) << "showing a rate off the options keeps it";
}

TEST_F(PlaybackBarTest, TheSliderSeeksAndHidingLeavesPlaybackRunning) {
    startWithTakes({3.0}, 0);
    QTest::keyClick(bar->positionSlider(), Qt::Key_PageUp);
    EXPECT_GT(store->player().position(), 0.2);
    // Back to the start, so that the clock's 1.5 seconds below are the whole position.
    store->player().seek(0);
    bar->playButton()->click();
    ASSERT_TRUE(store->player().isPlaying());

    bar->hideButton()->click();
    EXPECT_FALSE(store->showPlaybackBar());
    // The button changes the store's flag, and the test then hides the bar itself, as this bar
    // stands alone without an owner that follows the flag.
    bar->hide();
    clock.advance(std::chrono::milliseconds(1500));
    EXPECT_TRUE(store->player().isPlaying());
    EXPECT_EQ(bar->timeLabel()->text(), "0:00 / 0:03") << "no refresh while hidden";
    bar->show();
    // Showing the bar catches up at once: the label drops the fraction of 1.5 and reads 0:01,
    // while the slider keeps it.
    EXPECT_EQ(bar->timeLabel()->text(), "0:01 / 0:03");
    EXPECT_NEAR(bar->positionSlider()->currentValue(), 1.5, 0.001);
}

}  // namespace
