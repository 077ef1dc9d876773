/*
 * Checks the views that show a generation's progress: the bar, the card, the segment banner and
 * the status pill. Most tests start a job that only sleeps, then put updates into the store's live
 * progress by hand and read the views straight away. That order matters, since turning the event
 * loop in between could let a report from the runner replace the update. Views are read by the
 * object names of their child widgets, so renaming a child breaks these tests.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "editor_fixture.h"
#include "model/live_progress.h"
#include "model/synthesis_device.h"
#include "ui/editor/brand_progress_bar.h"
#include "ui/editor/generation_card.h"
#include "ui/editor/segment_progress_banner.h"
#include "ui/editor/status_progress.h"
#include "ui/editor/stage_capsule.h"
#include "ui/kit/snapshot.h"

namespace {

// A missing label and a hidden one both give "<hidden>". The test looks at the label's own flag,
// so it also works in a card that was never shown on screen.
QString textOf(const QWidget& view, const char* name) {
    const auto* label = view.findChild<QLabel*>(QString::fromLatin1(name));
    return label && !label->isHidden() ? label->text() : QStringLiteral("<hidden>");
}

// Columns of the middle row drawn in the brand colour at full strength, not in the faint track on the light window.
int filledColumns(const QImage& image) {
    int filled = 0;
    for (int x = 0; x < image.width(); ++x) {
        // The red channel is enough to tell the two apart: the strong brand colour stays below
        // 160, the pale track above it.
        if (qRed(image.pixel(x, image.height() / 2)) < 160) ++filled;
    }
    return filled;
}

class ProgressViewsTest : public EditorFixture {
protected:
    // A store whose first segment's job runs in the stand-in engine until the test ends; progress is then set by
    // hand, read before the event loop turns again so that no report of the runner comes between.
    std::unique_ptr<StudioStore> storeWithRunningJob(const QStringList& texts = {QStringLiteral("One.")}) {
        script(QStringLiteral("sleep 30"));
        auto store = storeOn(narration(texts));
        store->generate(false);
        // Waits for the runner to take up the job, because generate() returning does not yet mean
        // that one is running.
        EXPECT_TRUE(waitUntil([&] { return store->runningJob() != nullptr; }));
        return store;
    }
};

TEST_F(ProgressViewsTest, BarFillIsClampedAndNeverNarrowerThanItsHeight) {
    struct Case {
        double fraction;
        int expected;
    };
    // On a width of 200, 0.46 gives 92 columns. 0.02 would give 4 and is raised to the height of
    // 8, 1.5 stops at 200, and a fraction that is not a number falls back to 8. The tolerance of 1
    // allows for soft edges.
    for (const Case& c : {Case{0, 8}, Case{0.02, 8}, Case{0.46, 92}, Case{1.5, 200}, Case{std::nan(""), 8}}) {
        BrandProgressBar bar(8);
        bar.setFraction(c.fraction);
        EXPECT_NEAR(filledColumns(snapshot(bar, {200, 8})), c.expected, 1) << c.fraction;
    }
}

TEST_F(ProgressViewsTest, CardTextsFollowTheUpdateAndTheQueue) {
    const auto store = storeWithRunningJob({QStringLiteral("One."), QStringLiteral("Two.")});
    // The second segment has to wait behind the running job, which gives the "1 more in queue"
    // expected below.
    store->generateSegment(store->workspace().projects.front().segments.at(1).id);
    settle();
    GenerationCard card(*store, store->live());
    struct Case {
        GenerationUpdate update;
        QString percent, subline, timeLeft, parts;
        std::array<StageCapsule::State, 4> stages;
        bool loadingNote;
    };
    using S = StageCapsule::State;
    // Each update begins with the part's index and the number of parts. Index 1 of 3 reads "Part 2
    // of 3", index 3 of 3 is held at "Part 3 of 3", and a single part shows no such text. The
    // percentage has no upper limit here, so 1.5 reads 150%, unlike the fill of the bar.
    const Case cases[] = {
        {{0, 1, GenerationPhase::starting, 0.02, {}, "Starting"}, "2%", "Starting", "Estimating time…", "<hidden>",
         {S::current, S::pending, S::pending, S::pending}, true},
        {{1, 3, GenerationPhase::preparing, 0.19, {}, "Voice"}, "19%", "Voice", "Estimating time…", "Part 2 of 3",
         {S::done, S::current, S::pending, S::pending}, false},
        {{3, 3, GenerationPhase::synthesizing, 0.2, {}, "Speaking"}, "20%", "Speaking", "Finishing synthesis…",
         "Part 3 of 3", {S::done, S::done, S::current, S::pending}, false},
        {{0, 1, GenerationPhase::saving, 1.5, 75, "Saving"}, "150%", "Saving", "About 1 min 15 s left", "<hidden>",
         {S::done, S::done, S::done, S::current}, false},
        {{0, 1, GenerationPhase::synthesizing, 0.425, 42.4, "Speaking"}, "43%", "Speaking", "About 42 s left",
         "<hidden>", {S::done, S::done, S::current, S::pending}, false},
    };
    for (const Case& c : cases) {
        store->live().setUpdate(c.update);
        EXPECT_EQ(textOf(card, "percent"), c.percent);
        EXPECT_EQ(textOf(card, "subline"), c.subline);
        EXPECT_EQ(textOf(card, "timeLeft"), c.timeLeft);
        EXPECT_EQ(textOf(card, "parts"), c.parts);
        const auto stages = card.findChildren<StageCapsule*>();
        // findChildren returns the capsules in the order they were added, so that order has to
        // match the order of the stages.
        for (size_t i = 0; i < 4; ++i) EXPECT_EQ(stages.at(qsizetype(i))->state(), c.stages[i]) << i;
        EXPECT_EQ(!card.findChild<QLabel*>("loadingNote")->isHidden(), c.loadingNote);
    }
    EXPECT_EQ(textOf(card, "title"), "Generating · Part 1");
    EXPECT_EQ(textOf(card, "detail"), buildHasGpuBackend() ? "(Balanced · GPU)" : "(Balanced · CPU)");
    EXPECT_EQ(textOf(card, "queue"), "1 more in queue");
    // The card still shows the last case of the table, 0.425 rounded to 43, so moving that case
    // would change this text.
    EXPECT_EQ(card.accessibleName(), "Generating Part 1, 43 percent. Speaking");
}

TEST_F(ProgressViewsTest, CardShowsElapsedOnlyWithAStartAndStopsWhileCancelling) {
    const auto store = storeWithRunningJob();
    GenerationCard card(*store, store->live());
    store->live().setStartedAt(fakes.now->addSecs(-31));
    store->live().setUpdate(GenerationUpdate{.phase = GenerationPhase::synthesizing, .fraction = 0.5,
                                             .message = "Speaking"});
    EXPECT_EQ(textOf(card, "elapsed"), "Elapsed 31 s");
    EXPECT_EQ(textOf(card, "queue"), "<hidden>");
    store->live().setStartedAt(std::nullopt);
    EXPECT_EQ(textOf(card, "elapsed"), "<hidden>");

    card.findChild<QPushButton*>("cancel")->click();
    // Sets the same update again to read the card after the click without turning the event loop,
    // which could bring in a report from the runner.
    store->live().setUpdate(store->live().update());
    EXPECT_EQ(textOf(card, "subline"), "Stopping the voice engine…");
    EXPECT_FALSE(card.findChild<QPushButton*>("cancel")->isEnabled());
    // Cancelling replaces the visible line only; the accessible name keeps the message of the
    // update.
    EXPECT_EQ(card.accessibleName(), "Generating Part 1, 50 percent. Speaking");
}

TEST_F(ProgressViewsTest, CardIsHiddenWithoutARunningJobOrAnUpdate) {
    const auto store = storeOn(narration({QStringLiteral("One.")}));
    QWidget host;
    // A child of a host that was never shown does not start out hidden, unlike a window of its
    // own. The flag checked below therefore proves that the card hid itself.
    auto* card = new GenerationCard(*store, store->live(), &host);
    store->live().setUpdate(GenerationUpdate{.fraction = 0.5});
    EXPECT_TRUE(card->isHidden());

    const auto running = storeWithRunningJob();
    GenerationCard other(*running, running->live());
    running->live().setUpdate(std::nullopt);
    EXPECT_TRUE(other.isHidden());
}

TEST_F(ProgressViewsTest, BannerAndPillRoundPercentagesHalfAwayFromZero) {
    const auto store = storeWithRunningJob();
    const QUuid segment = store->workspace().projects.front().segments.front().id;
    SegmentProgressBanner banner(*store, store->live(), segment);
    StatusProgress pill(*store, store->live());
    struct Case {
        double fraction;
        QString percent;
    };
    // Halves go up: 42.5 becomes 43 and 0.5 becomes 1, where rounding to even would give 42 and 0.
    // A fraction that is not a number shows as 0.
    for (const Case& c : {Case{0.425, "43"}, Case{0.005, "1"}, Case{0.995, "100"}, Case{0.02, "2"},
                          Case{std::nan(""), "0"}}) {
        store->live().setUpdate(GenerationUpdate{.phase = GenerationPhase::synthesizing, .fraction = c.fraction,
                                                 .message = "Speaking"});
        EXPECT_EQ(textOf(banner, "percent"), c.percent + "%");
        EXPECT_EQ(textOf(pill, "caption"), GenerationPhaseInfo::rawValue(GenerationPhase::synthesizing) + " · " +
                                               c.percent + "%");
        EXPECT_EQ(pill.accessibleName(), "Generating, " + c.percent + " percent. Open queue.");
    }
    EXPECT_EQ(textOf(banner, "message"), "Speaking");
    pill.click();
    EXPECT_TRUE(store->queueVisible());
}

TEST_F(ProgressViewsTest, BannerFormsFollowTheSegmentsJob) {
    const auto store = storeWithRunningJob({QStringLiteral("One."), QStringLiteral("Two.")});
    const auto& segments = store->workspace().projects.front().segments;
    // The ids are copied, so they stay usable when the store changes its workspace later in the
    // test.
    const QUuid first = segments.at(0).id, second = segments.at(1).id;
    store->generateSegment(second);
    settle();
    QWidget host;
    auto* running = new SegmentProgressBanner(*store, store->live(), first, &host);
    auto* queued = new SegmentProgressBanner(*store, store->live(), second, &host);
    // A banner follows the job only while its page shows it.
    host.show();
    store->live().setStartedAt(std::nullopt);
    store->live().setUpdate(GenerationUpdate{.fraction = 0.3, .message = "Speaking"});
    EXPECT_FALSE(running->isHidden());
    // The banner stacks its forms in one layout, so the current page tells which form the user
    // sees.
    EXPECT_EQ(running->findChild<QWidget*>("running"), running->findChild<QStackedLayout*>()->currentWidget());
    EXPECT_EQ(textOf(*running, "elapsed"), "<hidden>");
    EXPECT_EQ(queued->findChild<QWidget*>("queued"), queued->findChild<QStackedLayout*>()->currentWidget());

    running->findChild<QPushButton*>("cancelRunning")->click();
    store->live().setUpdate(store->live().update());
    EXPECT_EQ(textOf(*running, "message"), "Stopping engine…");
    EXPECT_FALSE(running->findChild<QPushButton*>("cancelRunning")->isEnabled());
    // Cancelling belongs to one job: stopping the running one leaves the queued one in place with
    // its button enabled.
    EXPECT_TRUE(queued->findChild<QPushButton*>("cancelQueued")->isEnabled());
    queued->findChild<QPushButton*>("cancelQueued")->click();
    settle();
    EXPECT_TRUE(queued->isHidden());
    // A queued job has no engine to stop, so cancelling removes it from the store and its banner
    // goes with it.
    EXPECT_EQ(store->job(second), nullptr);

    store->live().setUpdate(std::nullopt);
    EXPECT_TRUE(running->isHidden());
}

}  // namespace
