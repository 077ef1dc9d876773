/*
 * Puts jobs of chosen statuses into a real store, presents the queue sheet over it and checks what
 * its rows and footer show and do. The fixture builds jobs in memory, openWith() adds them once
 * the store is open, and row() then finds a job's row by its id. Named child widgets are read or
 * clicked from there, and the effects are looked for in the store, the sheet's preview player or
 * the recorded services. Store edits reach the list after settle(), while live progress and play
 * clicks are checked without it.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>

#include "audio/audio_player.h"
#include "model/live_progress.h"
#include "sheet_host_fixture.h"
#include "store/engine_seam.h"
#include "ui/kit/capsule_badge.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/empty_state.h"
#include "ui/kit/symbol_view.h"
#include "ui/sheets/clamped_label.h"
#include "ui/sheets/queue_row.h"
#include "ui/sheets/queue_sheet.h"

namespace {

class QueueSheetTest : public SheetHostFixture {
protected:
    // Builds the job in memory, so it is in no workspace until openWith() or an edit adds it. The
    // ids come from the fixture's own workspace, the same one that openWith() opens. No output is
    // set, which is why a completed job made here has no take to play; finished() adds one.
    VoiceJob job(JobStatus status, const QString& segment = QStringLiteral("Part 1")) const {
        const VoiceProject& project = workspace.projects.front();
        VoiceJob job;
        job.projectID = project.id;
        job.segmentID = project.segments.front().id;
        job.projectName = project.name;
        job.segmentName = segment;
        job.text = QStringLiteral("Hello there.");
        job.status = status;
        job.message = QStringLiteral("Message of ") + JobStatusInfo::rawValue(status);
        return job;
    }
    // A completed job whose take is a second of silence in the library.
    VoiceJob finished(const QString& segment = QStringLiteral("Part 1")) const {
        VoiceJob done = job(JobStatus::completed, segment);
        // The output is a path relative to the library; tests resolve it with library().url().
        done.output = silentTake(done.id);
        return done;
    }
    // Opens the store, adds the jobs as they are (none starts) and presents the queue.
    QueueSheet* openWith(const std::vector<VoiceJob>& jobs) {
        open(workspace);
        // Appending keeps the given order, so the last job passed counts as the newest. The edit
        // comes after open() because that call replaces the store.
        store->editWorkspace([&](Workspace& w) { w.jobs.insert(w.jobs.end(), jobs.begin(), jobs.end()); });
        return present<QueueSheet>(&StudioStore::setQueueVisible);
    }
    // The rows from the top of the list.
    std::vector<QueueRow*> rows() const {
        std::vector<QueueRow*> found;
        QLayout* list = find<QScrollArea>(QStringLiteral("jobList"))->widget()->layout();
        for (int i = 0; i < list->count(); ++i) {
            // Layout items that are not rows are skipped: a spacer has no widget, and qobject_cast
            // gives null for null or for another type.
            if (auto* row = qobject_cast<QueueRow*>(list->itemAt(i)->widget())) found.push_back(row);
        }
        return found;
    }
    // Null when no row has the id. The list is walked anew at each call, so the result reflects
    // the rows at that moment.
    QueueRow* row(const QUuid& id) const {
        for (QueueRow* row : rows()) {
            if (row->jobID() == id) return row;
        }
        return nullptr;
    }
    template <typename T = QPushButton>
    static T* part(QueueRow* row, const char* name) {
        return row->findChild<T*>(QString::fromLatin1(name));
    }
    // isVisible() also needs all ancestors to be visible, so this holds only once the sheet is on
    // screen. The part must exist, because its pointer is used unchecked.
    static bool shown(QueueRow* row, const char* name) { return part<QWidget>(row, name)->isVisible(); }
    QPushButton* footer(const char* name) const { return find<QPushButton>(QString::fromLatin1(name)); }

    const Workspace workspace = narration({QStringLiteral("Hello there.")});
};

TEST_F(QueueSheetTest, EachStatusHasItsSymbolBadgeAndActionsAndRetryFollowsTheEngine) {
    struct Case {
        JobStatus status;
        const char* symbol;
        const char* badge;
        bool cancel;
        bool play;
        bool retry;
    };
    const std::vector<Case> cases = {{JobStatus::queued, "clock", "Queued", true, false, false},
                                     {JobStatus::running, "waveform", "Running", true, false, false},
                                     {JobStatus::completed, "checkmark.circle.fill", "Completed", false, true, false},
                                     {JobStatus::failed, "exclamationmark.circle", "Failed", false, false, true},
                                     {JobStatus::cancelled, "clock", "Cancelled", false, false, true},
                                     {JobStatus::interrupted, "clock", "Interrupted", false, false, true}};
    std::vector<VoiceJob> jobs;
    // The completed case needs a real take, since a completed row without one offers neither play
    // nor history. The jobs stay in step with the cases, so jobs[i] belongs to cases[i].
    for (const Case& c : cases) jobs.push_back(c.status == JobStatus::completed ? finished() : job(c.status));
    ASSERT_NE(openWith(jobs), nullptr);

    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.badge);
        QueueRow* r = row(jobs[i].id);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->findChild<SymbolView*>()->symbol(), c.symbol);
        const bool running = c.status == JobStatus::running;
        const CapsuleBadge* badge = part<CapsuleBadge>(r, "badge");
        EXPECT_EQ(badge->text(), c.badge);
        EXPECT_TRUE(badge->isVisible());
        // std::get throws if the colour is of another kind than NamedColor, which fails the test
        // rather than comparing something unrelated.
        const auto badgeColor = std::get<NamedColor>(badge->look().text.color);
        EXPECT_EQ(badgeColor, running ? NamedColor::brand : NamedColor::secondary);
        EXPECT_EQ(shown(r, "cancel"), c.cancel);
        EXPECT_EQ(shown(r, "play"), c.play);
        // History has no column of its own in the table: it is expected exactly where play is.
        EXPECT_EQ(shown(r, "history"), c.play);
        EXPECT_EQ(shown(r, "retry"), c.retry);
        // Asked of every row, even where the button is hidden, because enabling follows the
        // engine, which open() made ready, and not the status.
        EXPECT_TRUE(part(r, "retry")->isEnabled());
        // No log file was written for these jobs, so even the failed one has nothing to open.
        EXPECT_FALSE(shown(r, "engineLog"));
    }
    EngineSeam::setReady(*store, false);
    settle();
    // Index 3 is the failed job, whose retry button is visible. Losing the engine disables the
    // button.
    EXPECT_FALSE(part(row(jobs[3].id), "retry")->isEnabled());
}

TEST_F(QueueSheetTest, TheNewestJobComesFirstAndRowsChangeInPlace) {
    const VoiceJob older = job(JobStatus::queued, QStringLiteral("Older"));
    const VoiceJob newer = job(JobStatus::queued, QStringLiteral("Newer"));
    ASSERT_NE(openWith({older, newer}), nullptr);
    ASSERT_EQ(rows().size(), 2u);
    // The list runs opposite to the stored order: {older, newer} shows newer at the top.
    EXPECT_EQ(rows()[0]->jobID(), newer.id);
    // A QPointer turns null when its row is deleted, so the later comparison fails if the list is
    // rebuilt instead of updated.
    QPointer<QueueRow> first = rows()[0];

    // Two different sources of change, a job's status and the live progress, must both leave the
    // row object in place.
    store->cancel(newer.id);
    store->live().setUpdate(GenerationUpdate{.fraction = 0.3, .message = QStringLiteral("Speaking")});
    settle();
    EXPECT_EQ(rows()[0], first);
    EXPECT_EQ(part<CapsuleBadge>(first, "badge")->text(), "Cancelled");
}

TEST_F(QueueSheetTest, TheRunningRowShowsItsProgressWithTheKitsRounding) {
    VoiceJob running = job(JobStatus::running);
    ASSERT_NE(openWith({job(JobStatus::completed), running}), nullptr);
    QueueRow* r = row(running.id);
    EXPECT_TRUE(shown(r, "message"));
    // Until a live update arrives, the running row falls back on the message stored in the job.
    EXPECT_EQ(part<QLabel>(r, "message")->text(), "Message of running");
    EXPECT_FALSE(shown(r, "progressMessage"));

    LiveProgress& live = store->live();
    // Set 31 seconds before the fake clock's time, so the elapsed label is exact and does not
    // depend on how long the test takes.
    live.setStartedAt(fakes.now->addSecs(-31));
    // 0.125 is exact in binary and gives 12.5, which must round up to 13; rounding halves to even
    // would give 12. 0.994 gives 99.4 and must stay at 99 rather than reach 100.
    for (const auto& [fraction, percent] : {std::pair(0.125, "13%"), std::pair(0.994, "99%"), std::pair(0.46, "46%")}) {
        live.setUpdate(GenerationUpdate{.fraction = fraction, .eta = 22, .message = QStringLiteral("Speaking")});
        // There is no settle() here: the label must already be right when setUpdate() returns.
        EXPECT_EQ(part<QLabel>(r, "percent")->text(), percent);
    }
    EXPECT_FALSE(shown(r, "message"));
    EXPECT_EQ(part<QLabel>(r, "progressMessage")->text(), "Speaking");
    EXPECT_EQ(part<QLabel>(r, "elapsed")->text(), "Elapsed 31 s");
    EXPECT_EQ(part<QLabel>(r, "timeLeft")->text(), "· ~22 s left");

    // With no start time and an update that carries no eta, neither time can be worked out, so
    // both labels are hidden rather than left at their old values.
    live.setStartedAt(std::nullopt);
    live.setUpdate(GenerationUpdate{.fraction = 0.5, .message = QStringLiteral("Speaking")});
    EXPECT_FALSE(shown(r, "elapsed"));
    EXPECT_FALSE(shown(r, "timeLeft"));
}

TEST_F(QueueSheetTest, PlayTogglesSwitchesRowsAndSilencesTheStudiosPlayer) {
    const VoiceJob first = finished(QStringLiteral("First"));
    const VoiceJob second = finished(QStringLiteral("Second"));
    auto* sheet = openWith({first, second});
    ASSERT_NE(sheet, nullptr);
    // The studio's own player is started first, so that the click on a row has something to
    // silence. It is a separate player from the sheet's preview.
    store->player().load(library().url(*first.output), true);
    ASSERT_TRUE(store->player().isPlaying());

    QueueRow* a = row(first.id);
    QueueRow* b = row(second.id);
    QTest::mouseClick(part(a, "play"), Qt::LeftButton);
    EXPECT_FALSE(store->player().isPlaying());
    EXPECT_TRUE(sheet->preview().isPlaying());
    EXPECT_EQ(part(a, "play")->text(), "Pause");
    QTest::mouseClick(part(a, "play"), Qt::LeftButton);
    EXPECT_FALSE(sheet->preview().isPlaying());
    EXPECT_EQ(part(a, "play")->text(), "Play");

    QTest::mouseClick(part(b, "play"), Qt::LeftButton);
    // One preview serves all rows: playing the second job replaces the loaded file, and the labels
    // must follow which row owns it.
    EXPECT_EQ(sheet->preview().loadedURL(), library().url(*second.output));
    EXPECT_EQ(part(b, "play")->text(), "Pause");
    EXPECT_EQ(part(a, "play")->text(), "Play");

    QTest::mouseClick(footer("done"), Qt::LeftButton);
    // Checked before settle(), which lets the host take the sheet down; the sheet pointer is not
    // used after that.
    EXPECT_FALSE(sheet->preview().isPlaying());
    settle();
    EXPECT_FALSE(store->queueVisible());
}

TEST_F(QueueSheetTest, AMissingOrRefusedTakeHasNoPlayAndNamesShowAsTyped) {
    VoiceJob gone = job(JobStatus::completed);
    // Nothing is written at this path, so the take is missing.
    gone.output = QStringLiteral("Jobs/gone/take.wav");
    VoiceJob climbing = job(JobStatus::completed, QStringLiteral("<b>x</b>"));
    // The path climbs out of the folder that outputs are resolved against. The x.wav made below is
    // there so that refusal, and not a missing file, is what hides the buttons.
    climbing.output = QStringLiteral("../x.wav");
    // Twenty repeats far exceed two lines, which forces the clamp and its ellipsis. The tags must
    // come through as plain characters in both labels.
    climbing.text = QStringLiteral("<i>The tide</i> turns twice a day. ").repeated(20);
    QFile(path(QStringLiteral("x.wav"))).open(QIODevice::WriteOnly);
    ASSERT_NE(openWith({gone, climbing}), nullptr);
    for (const VoiceJob& j : {gone, climbing}) {
        EXPECT_FALSE(shown(row(j.id), "play"));
        EXPECT_FALSE(shown(row(j.id), "history"));
    }
    EXPECT_EQ(part<ElidedLabel>(row(climbing.id), "segment")->text(), "<b>x</b>");
    const QStringList lines = part<ClampedLabel>(row(climbing.id), "text")->shownLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.front().startsWith(QStringLiteral("<i>The tide</i>"))) << lines.front().toStdString();
    EXPECT_TRUE(lines.back().endsWith(u'…'));
}

TEST_F(QueueSheetTest, TheFooterShowsWhatTheListAllowsAndClearFinishedKeepsActiveJobs) {
    ASSERT_NE(openWith({}), nullptr);
    EXPECT_TRUE(find<EmptyState>(QStringLiteral("allClear"))->isVisible());
    EXPECT_FALSE(footer("clearFinished")->isVisible());
    EXPECT_FALSE(footer("cancelAllPending")->isVisible());
    EXPECT_TRUE(footer("done")->isVisible());

    const VoiceJob queued = job(JobStatus::queued);
    // One queued job is enough to replace the empty state and offer cancelling, but there is
    // nothing finished to clear yet.
    store->editWorkspace([&](Workspace& w) { w.jobs.push_back(queued); });
    settle();
    EXPECT_FALSE(find<EmptyState>(QStringLiteral("allClear"))->isVisible());
    EXPECT_FALSE(footer("clearFinished")->isVisible());
    EXPECT_TRUE(footer("cancelAllPending")->isVisible());

    store->editWorkspace([&](Workspace& w) {
        // Failed counts as finished just as completed does: of three jobs, clearing leaves the
        // queued one.
        w.jobs.push_back(job(JobStatus::failed));
        w.jobs.push_back(finished());
    });
    settle();
    EXPECT_TRUE(footer("clearFinished")->isVisible());
    QTest::mouseClick(footer("clearFinished"), Qt::LeftButton);
    settle();
    ASSERT_EQ(store->workspace().jobs.size(), 1u);
    EXPECT_EQ(store->workspace().jobs.front().id, queued.id);
    EXPECT_EQ(rows().size(), 1u);
}

TEST_F(QueueSheetTest, HistoryAndTheEngineLogLeaveTheQueue) {
    const VoiceJob done = finished();
    QFile log(library().url(done.log()));
    // Opening for writing creates an empty log. Its existence is what makes the button appear, so
    // it has to be there before the sheet is presented.
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.close();
    ASSERT_NE(openWith({done}), nullptr);
    QueueRow* r = row(done.id);
    ASSERT_TRUE(shown(r, "engineLog"));
    QTest::mouseClick(part(r, "engineLog"), Qt::LeftButton);
    // Comparing the whole list also proves that the click opened nothing else.
    EXPECT_EQ(fakes.services->openedFiles, std::vector<QString>{library().url(done.log())});

    QTest::mouseClick(part(r, "history"), Qt::LeftButton);
    settle();
    EXPECT_FALSE(store->queueVisible());
    EXPECT_EQ(store->page(), AppPage::history);
}

}  // namespace
