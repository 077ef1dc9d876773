// The whole road of one take through the store, the built tonewright and the tiny fixture models.
#include <gtest/gtest.h>

#include "audio/audio_files.h"
#include "generation_fixture.h"

namespace {

#if defined(TONEWRIGHT) && defined(MAKE_TEST_MODELS)

class GenerationRoadTest : public StoreFixture {
protected:
    // The built tonewright and the tiny model pair under the bundled names, with a table that matches them.
    EngineAssets installTinyEngine() const {
        linkEngine(assets(), QStringLiteral(TONEWRIGHT));
        return installTinyModels(assets(), QStringLiteral(MAKE_TEST_MODELS));
    }
};

// One stored state of the job. The defaulted comparison is what lets the test drop equal
// neighbours and compare the whole history in one assertion.
struct Written {
    JobStatus status;
    qint64 completedParts;
    qint64 totalParts;
    bool operator==(const Written&) const = default;
};

TEST_F(GenerationRoadTest, ASegmentBecomesASelectedTakeThatIsCurrent) {
    // "AI" is there for the default dictionary to respell, so the job's text and its source text
    // must differ. The pause alone lasts 0.4 s, which is why the finished take is expected to be
    // longer than that.
    const QString script =
        QStringLiteral("Hello there, the AI reads the first part. [pause 0.4s] And here is the second one.");
    Workspace w;
    VoiceProject project{.name = QStringLiteral("Road"),
                         .quality = Quality::quick,
                         .segments = {Segment{.name = QStringLiteral("Intro"), .text = script}}};
    // The id is read from the local project, and the copy placed in the workspace on the next line
    // keeps it, so the selection matches the stored project.
    w.selectedProject = project.id;
    w.projects = {project};
    w.cpuThreads = 2;
    // Has to come before the store is made, since the store takes its workspace from this file.
    writeWorkspace(w);
    *fakes.active = false;
    const auto store = makeStore(fakes.platform(), installTinyEngine());
    store->verifyEngine();
    // The result of the check arrives through the event loop, so the test waits for it before it
    // asks for a take.
    ASSERT_TRUE(waitUntil([&] { return store->engineReady(); }));

    std::vector<GenerationUpdate> shown;
    QObject::connect(&store->live(), &LiveProgress::updateChanged, [&] {
        if (store->live().update()) shown.push_back(*store->live().update());
    });
    // What the file holds, read before each change and at the end once the writes asked for have ended.
    std::vector<Written> writes;
    // Waiting for the saves first means the file is not read halfway through a series of writes. A
    // state equal to the last one is skipped, so a signal that changed neither status nor part
    // counts, such as a second read of running 1 of 3, adds no entry.
    const auto readFile = [&] {
        store->waitForSaves();
        const Workspace stored = library().load();
        if (stored.jobs.empty()) return;
        const VoiceJob& job = stored.jobs.back();
        const Written state{job.status, job.completedParts, job.totalParts};
        if (writes.empty() || !(writes.back() == state)) writes.push_back(state);
    };
    QObject::connect(store.get(), &StudioStore::workspaceChanged, readFile);

    store->generate(false);
    // Checked before the event loop turns again: generate itself starts the job when nothing else
    // is running.
    ASSERT_NE(store->runningJob(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return store->pendingCount() == 0; }, 60000));
    readFile();

    ASSERT_EQ(store->workspace().jobs.size(), 1u);
    const VoiceJob& job = store->workspace().jobs.front();
    EXPECT_EQ(job.status, JobStatus::completed) << job.message.toStdString();
    EXPECT_EQ(job.message, QStringLiteral("Ready to listen"));
    EXPECT_EQ(job.completedParts, 3);
    EXPECT_EQ(job.totalParts, 3);
    // The job carries both wordings: sourceText is the script as the user wrote it, text is what
    // the dictionary made of it for the engine.
    EXPECT_EQ(job.sourceText, script);
    EXPECT_FALSE(job.text.contains(QStringLiteral("AI"))) << "the default dictionary respells it";

    // Three updates are the least that give the loop below a pair to compare, namely 2 against 1.
    // The pair 1 against 0 is left out because the fraction may fall there from the first 0.02.
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown.front(), (GenerationUpdate{0, 1, GenerationPhase::starting, 0.02, std::nullopt,
                                               QStringLiteral("Starting the voice engine")}));
    // The engine's own reports start over below the runner's first estimate, then only move forward.
    for (size_t i = 2; i < shown.size(); ++i) EXPECT_GE(shown[i].fraction, shown[i - 1].fraction) << i;
    EXPECT_GE(shown.back().fraction, 0.97);
    EXPECT_EQ(store->live().update(), std::nullopt);
    // The total stands at 1 until the engine reports the real count, then becomes 3 before any
    // part is complete. The last running state already has 3 of 3, so completion changes the
    // status alone.
    EXPECT_EQ(writes, (std::vector<Written>{{JobStatus::queued, 0, 1},
                                            {JobStatus::running, 0, 1},
                                            {JobStatus::running, 0, 3},
                                            {JobStatus::running, 1, 3},
                                            {JobStatus::running, 2, 3},
                                            {JobStatus::running, 3, 3},
                                            {JobStatus::completed, 3, 3}}));

    const Segment& segment = store->workspace().projects.front().segments.front();
    ASSERT_EQ(segment.takes.size(), 1u);
    const AudioTake& take = segment.takes.front();
    EXPECT_EQ(segment.selectedTakeID, take.id);
    EXPECT_EQ(take.path, job.output);
    EXPECT_EQ(take.text, job.text);
    EXPECT_EQ(take.sourceText, script);
    EXPECT_EQ(take.quality, Quality::quick);
    EXPECT_NEAR(AudioFiles::inspect(library().url(take.path)), take.duration, 1e-9);
    EXPECT_GT(take.duration, 0.4);
    // The new take is loaded into the player but does not start by itself.
    EXPECT_EQ(store->player().loadedURL(), library().url(take.path));
    EXPECT_FALSE(store->player().isPlaying());

    EXPECT_EQ(store->notice(), QStringLiteral("Intro is ready. Your new take is saved in History."));
    EXPECT_EQ(fakes.bus->notifications,
              (std::vector<RecordingBus::Notification>{{"Voice ready", "Intro · Road finished generating."}}));
    EXPECT_EQ(fakes.bus->badges, (std::vector<qint64>{1, 0}));
    EXPECT_EQ(storedWorkspace(), store->workspace());

    // The script is unchanged, so the take still counts as current although its text is the
    // respelled one. Asking for all segments therefore adds no job and leaves just a notice.
    store->generate(true);
    EXPECT_EQ(store->notice(), QStringLiteral("All segments are current. Select a segment to create another take."));
    EXPECT_EQ(store->workspace().jobs.size(), 1u);

    // take and segment are references into the store's workspace, so what the next calls need is
    // copied before that workspace is edited.
    const AudioTake made = take;
    const QUuid segmentID = segment.id;
    store->mutateSegment(segmentID, [](Segment& s) { s.text = QStringLiteral("Something else"); });
    store->restoreTake(made, segmentID);
    EXPECT_EQ(store->workspace().projects.front().segments.front().text, script) << "the user's wording, not the respelling";
}

#else

// Bears the same name as the full test, so a build without the engine or the model maker reports
// it as skipped instead of lacking it.
TEST(GenerationRoadTest, ASegmentBecomesASelectedTakeThatIsCurrent) {
    GTEST_SKIP() << "tonewright is not part of this build";
}

#endif

}  // namespace
