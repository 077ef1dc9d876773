#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <thread>

#include "generation_fixture.h"
#include "l10n/l10n.h"
#include "model/json_codec.h"
#include "model/pronunciation_rule.h"
#include "store/engine_seam.h"

namespace {

using namespace std::chrono_literals;

// The message a job gets when the engine exits with code 1. The retry test also uses it as the old
// message that a new attempt must not inherit.
const QString kEngineExit =
    QStringLiteral("The voice engine stopped (code 1). See the job log; try a shorter segment or CPU mode.");

class JobRunnerTest : public GenerationFixture {
protected:
    // A job of some other project, as a saved workspace holds it.
    static VoiceJob elsewhere(JobStatus status) {
        // Fresh random ids, so the job matches no project or segment of the workspace under test.
        return VoiceJob{.projectID = QUuid::createUuid(), .segmentID = QUuid::createUuid(), .status = status};
    }
    const VoiceJob& jobAt(const StudioStore& store, size_t index) const { return store.workspace().jobs.at(index); }
    // Builds the path from the job's id alone, so the file can be looked for before the job has an
    // output or when it never gets one.
    QString takeFile(const VoiceJob& job) const {
        return library().url(QStringLiteral("Jobs/") + JsonForm::uuidString(job.id) + QStringLiteral("/take.wav"));
    }
    // Counts over all projects and segments, so a take that landed in the wrong segment would show
    // as well. With no projects left the count is 0.
    static size_t takeCount(const StudioStore& store) {
        size_t count = 0;
        for (const VoiceProject& p : store.workspace().projects) {
            for (const Segment& s : p.segments) count += s.takes.size();
        }
        return count;
    }
};

// The ticker reports several times while the one part is spoken; only the reports that change the part counts
// reach the job's record and the file.
TEST_F(JobRunnerTest, ProgressReachesTheViewsAtOnceAndTheFileOnlyWhenPartsChange) {
    const auto store = readyStore(narration({QStringLiteral("One.")}));
    std::vector<GenerationUpdate> shown;
    QObject::connect(&store->live(), &LiveProgress::updateChanged, [&] {
        if (store->live().update()) shown.push_back(*store->live().update());
    });
    // What the file holds, read before each change and at the end once the writes asked for have ended.
    std::vector<std::pair<qint64, QString>> written;
    // The message is recorded next to the part count because two of the expected states share the
    // count 0 and two share 1; the message alone tells them apart.
    const auto readFile = [&] {
        store->waitForSaves();
        const Workspace stored = library().load();
        if (stored.jobs.empty()) return;
        const std::pair<qint64, QString> state{stored.jobs.front().completedParts, stored.jobs.front().message};
        if (written.empty() || written.back() != state) written.push_back(state);
    };
    QObject::connect(store.get(), &StudioStore::workspaceChanged, readFile);
    // The sleep of 1.5 s holds the single part open long enough for repeated reports. At least
    // five updates are then expected in the views, against four distinct states in the file.
    script(QStringLiteral("sleep 1.5\nwav 1"));
    store->generate(false);
    ASSERT_TRUE(settle(*store));
    readFile();

    EXPECT_GE(shown.size(), 5u);
    EXPECT_EQ(written, (std::vector<std::pair<qint64, QString>>{{0, "Waiting in the local queue"},
                                                                {0, "Starting the voice engine"},
                                                                {1, "Saving the audio take"},
                                                                {1, "Ready to listen"}}));
}

TEST_F(JobRunnerTest, AFailedRunTellsTheUserAndTheNextJobStarts) {
    const auto store = readyStore(narration({QStringLiteral("One."), QStringLiteral("Two.")}));
    // Both jobs run the same failing steps, so the second failure also proves that the first did
    // not hold up the queue.
    script(QStringLiteral("say oops\nexit 1"));
    store->generate(true);
    ASSERT_TRUE(settle(*store));

    for (const VoiceJob& job : store->workspace().jobs) {
        EXPECT_EQ(job.status, JobStatus::failed);
        EXPECT_EQ(job.message, kEngineExit);
        // The store takes its time from the fake clock, which does not move here, so start and end
        // are the same instant.
        EXPECT_EQ(job.startedAt, *fakes.now);
        EXPECT_EQ(job.finishedAt, *fakes.now);
        EXPECT_EQ(job.output, std::nullopt);
    }
    // There is a single notice, and the later failure has replaced the one for Part 1. The
    // notifications below keep both.
    EXPECT_EQ(store->notice(), QStringLiteral("Part 2 could not finish. Open Queue for details and Retry."));
    using N = RecordingBus::Notification;
    EXPECT_EQ(
        fakes.bus->notifications,
        (std::vector<N>{{"Voice generation failed", "Part 1 could not finish. Open Fennimar Voice for details."},
                        {"Voice generation failed", "Part 2 could not finish. Open Fennimar Voice for details."}}));
    // The badge follows the number of pending jobs: 2 queued, 1 after the first failure, 0 after
    // the second.
    EXPECT_EQ(fakes.bus->badges, (std::vector<qint64>{2, 1, 0}));
    EXPECT_EQ(takeCount(*store), 0u);
    EXPECT_EQ(store->live().update(), std::nullopt);
    EXPECT_EQ(store->live().startedAt(), std::nullopt);
    EXPECT_EQ(storedWorkspace(), store->workspace());
}

TEST_F(JobRunnerTest, CancellingTheRunningJobWaitsForItsEndAQueuedOneEndsAtOnce) {
    const auto store = readyStore(narration({QStringLiteral("One."), QStringLiteral("Two.")}));
    // 30 s is longer than the 20 s that settle waits, so the test can pass only if the cancel
    // really ends the engine.
    script(QStringLiteral("sleep 30"));
    store->generate(true);
    const QUuid running = jobAt(*store, 0).id;
    const QUuid queued = jobAt(*store, 1).id;

    // The second job has no engine process to wait for, so its final status is there as soon as
    // cancel returns.
    store->cancel(queued);
    EXPECT_EQ(jobAt(*store, 1).status, JobStatus::cancelled);
    EXPECT_EQ(jobAt(*store, 1).message, QStringLiteral("Cancelled before generation started."));

    store->cancel(running);
    // The running job keeps its status and its place among the pending ones until the engine has
    // ended; for now only the message changes, and that change is already in the file.
    EXPECT_EQ(jobAt(*store, 0).status, JobStatus::running);
    EXPECT_EQ(jobAt(*store, 0).message, QStringLiteral("Stopping the voice engine…"));
    EXPECT_EQ(storedWorkspace().jobs, store->workspace().jobs);
    EXPECT_EQ(store->pendingCount(), 1);

    ASSERT_TRUE(settle(*store));
    EXPECT_EQ(jobAt(*store, 0).status, JobStatus::cancelled);
    EXPECT_EQ(jobAt(*store, 0).message, QStringLiteral("Cancelled. Your script and earlier takes were preserved."));
    // A cancel is the user's own wish, so it ends without a notice or a notification, unlike a
    // failure.
    EXPECT_EQ(store->notice(), std::nullopt);
    EXPECT_TRUE(fakes.bus->notifications.empty());
    // The 1 appears twice: once when the queued job is cancelled, and again when the running job
    // is told to stop but still counts as pending.
    EXPECT_EQ(fakes.bus->badges, (std::vector<qint64>{2, 1, 1, 0}));
    EXPECT_EQ(storedWorkspace(), store->workspace());
}

// The outcome of a run reaches the store only when the event loop turns, so a cancel can land after the engine
// has written the take.
TEST_F(JobRunnerTest, ACancelAfterTheEngineFinishedRecordsNoTake) {
    const auto store = readyStore(narration({QStringLiteral("One.")}));
    store->generate(false);
    const VoiceJob job = jobAt(*store, 0);
    // This loop sleeps instead of using waitUntil, because turning the event loop would deliver
    // the outcome and complete the job before the cancel. The deadline keeps a run that writes no
    // file from hanging the test.
    const QDeadlineTimer deadline(20000);
    while (!QFileInfo::exists(takeFile(job)) && !deadline.hasExpired()) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(QFileInfo::exists(takeFile(job)));

    store->cancel(job.id);
    ASSERT_TRUE(settle(*store));
    EXPECT_EQ(jobAt(*store, 0).status, JobStatus::cancelled);
    EXPECT_EQ(jobAt(*store, 0).output, std::nullopt);
    EXPECT_EQ(takeCount(*store), 0u);
    // The audio stays on disk in the job's folder; just the job's output and the segment's take
    // are withheld.
    EXPECT_TRUE(QFileInfo::exists(takeFile(job)));
}

TEST_F(JobRunnerTest, ARemovedSegmentOrProjectKeepsTheAudioWithItsJob) {
    // Either the segment alone goes or the whole project with it. In both cases the finished job
    // finds no segment to give its take to.
    const std::pair<const char*, std::function<void(Workspace&)>> removals[] = {
        {"segment", [](Workspace& w) { w.projects.front().segments.erase(w.projects.front().segments.begin()); }},
        {"project", [](Workspace& w) { w.projects.clear(); }},
    };
    for (const auto& [name, remove] : removals) {
        SCOPED_TRACE(name);
        // Both rounds share one bus, and the assertion below compares the full list, so the
        // notification of the first round has to go.
        fakes.bus->notifications.clear();
        const auto store = readyStore(narration({QStringLiteral("One."), QStringLiteral("Two.")}));
        store->generate(false);
        // The removal happens before the event loop turns, so the job for Part 1 is still pending
        // when its segment disappears.
        store->editWorkspace(remove);
        ASSERT_TRUE(settle(*store));

        const VoiceJob& job = jobAt(*store, 0);
        EXPECT_EQ(job.status, JobStatus::completed);
        EXPECT_EQ(job.output, QStringLiteral("Jobs/") + JsonForm::uuidString(job.id) + QStringLiteral("/take.wav"));
        EXPECT_TRUE(QFileInfo::exists(takeFile(job)));
        EXPECT_EQ(takeCount(*store), 0u);
        EXPECT_EQ(store->notice(), QStringLiteral("Part 1 finished, but its segment was removed; the audio stays "
                                                  "with its job in Queue."));
        // The text still names the segment and the project, even in the round where neither exists
        // any more.
        EXPECT_EQ(
            fakes.bus->notifications,
            (std::vector<RecordingBus::Notification>{{"Voice ready", "Part 1 · Narration finished generating."}}));
        // With no take recorded, nothing is loaded for playback.
        EXPECT_EQ(fakes.audio->opened, 0);
    }
}

TEST_F(JobRunnerTest, AfterARunAtMostAHundredFinishedJobsStay) {
    Workspace w = narration({QStringLiteral("One.")});
    const JobStatus finished[] = {JobStatus::completed, JobStatus::failed, JobStatus::cancelled,
                                  JobStatus::interrupted};
    // Fills the list to exactly the limit, 25 jobs of each finished status. The run then adds a
    // 101st, so one has to go: w.jobs[0], the oldest, which leaves w.jobs[1] at the front.
    for (int i = 0; i < 100; ++i) w.jobs.push_back(elsewhere(finished[i % 4]));
    const auto store = readyStore(w);
    store->generate(false);
    ASSERT_TRUE(settle(*store));

    const auto& jobs = store->workspace().jobs;
    ASSERT_EQ(jobs.size(), 100u);
    EXPECT_EQ(jobs.front().id, w.jobs[1].id);
    EXPECT_EQ(jobs.back().status, JobStatus::completed);
    EXPECT_EQ(jobs.back().segmentID, w.projects.front().segments.front().id);
    EXPECT_EQ(storedWorkspace().jobs, jobs);
}

TEST_F(JobRunnerTest, RetryRepeatsAFinishedRequestWithTodaysPerformanceSettings) {
    Workspace w = narration({QStringLiteral("One."), QStringLiteral("Two.")});
    const QUuid project = w.projects.front().id;
    const QUuid first = w.projects.front().segments[0].id;
    const QUuid second = w.projects.front().segments[1].id;
    // The performance values differ from the workspace's, and progress, speed and source text are
    // filled in, so the comparison at the end shows which fields a retry carries over and which it
    // renews.
    const VoiceJob failed{.projectID = project,
                          .segmentID = first,
                          .text = QStringLiteral("One."),
                          .voiceID = QUuid::createUuid(),
                          .reference = QStringLiteral("Voices/v.wav"),
                          .cpu = true,
                          .cpuThreads = 2,
                          .gpuLayers = 0,
                          .status = JobStatus::failed,
                          .message = kEngineExit,
                          .completedParts = 1,
                          .totalParts = 2,
                          .speed = 0.8,
                          .sourceText = QStringLiteral("One, as written.")};
    w.jobs = {failed, VoiceJob{.projectID = project, .segmentID = first, .status = JobStatus::completed},
              VoiceJob{.projectID = project, .segmentID = second, .status = JobStatus::interrupted}};
    w.cpuThreads = 6;
    const auto store = readyStore(w);
    const QUuid completed = w.jobs[1].id;
    const QUuid interrupted = w.jobs[2].id;
    // Adds a job with the default status, which is queued. Editing the workspace does not start
    // it, so it stays pending while the refusals are checked.
    const auto queueFor = [&](const QUuid& segment) {
        store->editWorkspace(
            [&](Workspace& ws) { ws.jobs.push_back(VoiceJob{.projectID = project, .segmentID = segment}); });
    };
    // Gives the second segment an active job. The interrupted job belongs to that segment, which
    // is what makes its retry "segment busy" below.
    queueFor(second);

    struct Case {
        const char* name;
        std::function<void()> arrange;
        QUuid id;
        std::optional<QString> notice;
    };
    // The order matters, because each arrangement stays in force for the later cases: readiness
    // returns in the second one, and the queued job from above remains. Adding 49 to that job
    // gives the 50 pending. The last case uses the failed job, whose own segment is free, so only
    // the limit can refuse it.
    const Case refused[] = {
        {"engine not ready", [&] { EngineSeam::setReady(*store, false); }, failed.id, std::nullopt},
        {"unknown job", [&] { EngineSeam::setReady(*store, true); }, QUuid::createUuid(), std::nullopt},
        {"completed", [] {}, completed, std::nullopt},
        {"active", [] {}, store->workspace().jobs.back().id, std::nullopt},
        {"segment busy", [] {}, interrupted,
         QStringLiteral("This segment already has an active job. Its original request remains available after that "
                        "job finishes.")},
        {"fifty pending",
         [&] {
             for (int i = 0; i < 49; ++i) queueFor(QUuid::createUuid());
         },
         failed.id, QStringLiteral("Let a pending job finish before retrying.")},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        c.arrange();
        // A copy, since a reference would follow the store's list and the comparison would always
        // hold.
        const std::vector<VoiceJob> before = store->workspace().jobs;
        store->retry(c.id);
        EXPECT_EQ(store->notice(), c.notice);
        EXPECT_EQ(store->workspace().jobs, before);
        // Clears the notice so that a case expecting none does not see the one left by the case
        // before it.
        store->dismissNotice();
    }

    // Keeps the three loaded jobs and the first queued one and drops the 49 fillers, so the limit
    // no longer stands in the way.
    store->editWorkspace([](Workspace& ws) { ws.jobs.resize(4); });
    // Keeps the earlier job running while the assertions below read its status and the retried job
    // is still waiting.
    script(QStringLiteral("sleep 30"));
    store->retry(failed.id);
    ASSERT_EQ(store->workspace().jobs.size(), 5u);
    EXPECT_EQ(jobAt(*store, 0), failed);
    // Starts from the old request, so text, voice, reference, speed and source text must come
    // through unchanged. The lines below replace the rest: a new id and time, today's settings,
    // such as 6 threads instead of 2, and progress back from 1 of 2 to 0 of 1.
    VoiceJob expected = failed;
    expected.id = jobAt(*store, 4).id;
    expected.cpu = false;
    expected.cpuThreads = 6;
    expected.gpuLayers = 32;
    expected.status = JobStatus::queued;
    expected.created = *fakes.now;
    expected.message = QStringLiteral("Waiting in the local queue");
    expected.completedParts = 0;
    expected.totalParts = 1;
    EXPECT_EQ(jobAt(*store, 4), expected);
    EXPECT_EQ(jobAt(*store, 3).status, JobStatus::running) << "the earlier queued job goes first";
}

TEST_F(JobRunnerTest, ClearingFinishedJobsKeepsTheActiveOnesInOrder) {
    std::vector<VoiceJob> jobs;
    // The jobs belong to other projects than the selected one, so clearing must go by status
    // alone.
    for (JobStatus s : {JobStatus::completed, JobStatus::queued, JobStatus::failed, JobStatus::queued}) {
        jobs.push_back(elsewhere(s));
    }
    const auto store = readyStore(narration({QStringLiteral("One.")}));
    store->editWorkspace([&](Workspace& w) { w.jobs = jobs; });
    store->clearFinishedJobs();
    EXPECT_EQ(store->workspace().jobs, (std::vector<VoiceJob>{jobs[1], jobs[3]}));
    EXPECT_EQ(storedWorkspace().jobs, store->workspace().jobs);
}

// A take made from the segment's current text through the dictionary is current; the card reads in the
// workspace's language, except for the two active states.
TEST_F(JobRunnerTest, ASegmentsJobAndStatusComeFromTheSelectedProject) {
    Workspace w = narration(
        {QStringLiteral("AI one."), QStringLiteral("Two."), QStringLiteral("Three."), QStringLiteral("Four.")});
    // Refers to the local workspace, not the store's, so these segments stay valid as arguments
    // while the store is edited.
    auto& segments = w.projects.front().segments;
    // The take's text has to be the respelled form: status compares it with what the dictionary
    // makes of the segment's text now. The second segment's take has a different wording, so it is
    // not current.
    const AudioTake current{.text = PronunciationRule::apply(PronunciationRule::defaultRules(), "AI one.")};
    segments[0].takes = {current};
    segments[0].selectedTakeID = current.id;
    segments[1].takes = {AudioTake{.text = QStringLiteral("Two, as it was.")}};
    segments[1].selectedTakeID = segments[1].takes[0].id;
    w.language = QStringLiteral("de");
    const auto store = readyStore(w);
    const QUuid project = w.projects.front().id;
    store->editWorkspace([&](Workspace& ws) {
        ws.jobs = {VoiceJob{.projectID = project, .segmentID = segments[2].id},
                   VoiceJob{.projectID = project, .segmentID = segments[3].id, .status = JobStatus::running},
                   VoiceJob{.projectID = QUuid::createUuid(), .segmentID = segments[1].id}};
    });

    EXPECT_EQ(store->status(segments[0]), L10n::tr(L10n::Key::ready, u"de"));
    EXPECT_EQ(store->status(segments[1]), L10n::tr(L10n::Key::segmentTakes, u"de"));
    EXPECT_EQ(store->status(segments[2]), QStringLiteral("Queued"));
    EXPECT_EQ(store->status(segments[3]), QStringLiteral("Generating"));
    EXPECT_EQ(store->job(segments[1].id), nullptr) << "the active job belongs to another project";
    ASSERT_NE(store->job(segments[2].id), nullptr);
    EXPECT_EQ(store->job(segments[2].id)->id, store->workspace().jobs[0].id);

    // Without its job, the third segment has neither an active job nor a take and falls back to
    // the label for a new take.
    store->editWorkspace([](Workspace& ws) { ws.jobs.clear(); });
    EXPECT_EQ(store->status(segments[2]), L10n::tr(L10n::Key::newTake, u"de"));
    // Makes sure the two languages differ here; otherwise the check above would also pass with
    // English text.
    EXPECT_NE(L10n::tr(L10n::Key::newTake, u"de"), L10n::tr(L10n::Key::newTake, u"en"));
}

// A store that loaded its workspace but could not write it back: nothing new is admitted, retried or cleared, and no
// job file reaches the library.
TEST_F(JobRunnerTest, ReadOnlyRefusesAdmissionRetryAndClearingSilently) {
    Workspace w = narration({QStringLiteral("One.")});
    VoiceJob failed{.projectID = w.projects.front().id,
                    .segmentID = w.projects.front().segments.front().id,
                    .text = QStringLiteral("One."),
                    .status = JobStatus::failed};
    w.jobs = {failed};
    writeWorkspace(w);
    // A directory at the backup's path keeps the store from writing its backup file there, which
    // leaves it read-only while the workspace itself still loads.
    ASSERT_TRUE(QDir().mkpath(backupFile()));
    const QByteArray stored = workspaceBytes();
    const auto store = makeStore();
    ASSERT_TRUE(store->readOnly());
    // With the engine ready, the refusals below can only come from the read-only state.
    EngineSeam::setReady(*store, true);
    // Whatever alert the store raised on opening is kept, to show that the refused calls neither
    // replace nor clear it.
    const std::optional<QString> alert = store->alert();

    store->generate(false);
    // The one job is finished, so a store that could write would remove it here.
    store->clearFinishedJobs();
    EXPECT_EQ(store->workspace().jobs, w.jobs);
    EXPECT_EQ(store->alert(), alert);
    EXPECT_EQ(store->notice(), std::nullopt);

    store->retry(failed.id);
    ASSERT_TRUE(settle(*store));
    EXPECT_EQ(store->workspace().jobs, w.jobs);
    EXPECT_TRUE(segmentAt(*store, 0).takes.empty());
    EXPECT_TRUE(QDir(libraryRoot() + "/Jobs").isEmpty());
    EXPECT_EQ(workspaceBytes(), stored);
}

}  // namespace
