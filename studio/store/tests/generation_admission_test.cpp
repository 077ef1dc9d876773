/*
 * Drives the store's generate calls up to the point where jobs are admitted to the queue: what is
 * refused and with which alert, what an admitted job records, and how the limit of 50 is counted.
 * Each test starts a ready store on a small narration and sets the conditions through workspace
 * edits, the engine seam or the faked system. A scripted engine then either exits at once or
 * sleeps, so that jobs end quickly or stay pending while they are examined.
 */
#include <gtest/gtest.h>

#include "generation_fixture.h"
#include "model/pronunciation_rule.h"
#include "store/engine_seam.h"

namespace {

const QString kTooLong =
    QStringLiteral("Each segment needs 1–2,000 characters. Split a long script into shorter segments.");

class GenerationAdmissionTest : public GenerationFixture {
protected:
    // The jobs as admission appended them, before the runner touches them.
    void recordAppends(StudioStore& store) {
        // Copies are taken at the moment of the change because the runner alters a job later. Only
        // the last job is taken when the list grows, so this depends on one signal per appended
        // job and on a store that starts without jobs.
        QObject::connect(&store, &StudioStore::workspaceChanged, [this, &store] {
            const auto& jobs = store.workspace().jobs;
            if (jobs.size() > seen) appended.push_back(jobs.back());
            seen = jobs.size();
        });
    }

    size_t seen = 0;
    std::vector<VoiceJob> appended;
};

TEST_F(GenerationAdmissionTest, EachRefusalLeavesTheJobsAsTheyWereAndTheBoundariesPass) {
    struct Case {
        const char* name;
        std::function<void(StudioStore&, FakeSystemInfo&)> arrange;
        std::optional<QString> alert;  // nothing: one job is admitted
    };
    // These two helpers return the arranging step, holding a copy of their value, so that the
    // table can be read as data and steps can be combined.
    const auto text = [](const QString& t) {
        return [t](StudioStore& s, FakeSystemInfo&) {
            s.editWorkspace([&](Workspace& w) { w.projects.front().segments.front().text = t; });
        };
    };
    // A number is the count of free bytes; a string is the reason the faked system gives for not
    // knowing it, which the alert then repeats.
    const auto freeSpace = [](std::variant<qint64, QString> free) {
        return [free](StudioStore&, FakeSystemInfo& system) { system.free = free; };
    };
    // The length is counted on the text as typed, so 1,999 letters and two spaces make 2,001 and
    // are refused, yet a text of nothing but white space counts as blank. Characters are counted
    // as the reader sees them: a letter with two combining marks is three code units but one
    // character, so 6,000 units pass as 2,000. The disk limit is 300 × 1,048,576 = 314,572,800
    // bytes, and exactly that much is enough.
    const Case cases[] = {
        {"engine still checking",
         [](StudioStore& s, FakeSystemInfo&) {
             EngineSeam::setReady(s, false);
             EngineSeam::setChecking(s, true);
         },
         QStringLiteral("Please wait for model verification to finish.")},
        {"engine check failed",
         [](StudioStore& s, FakeSystemInfo&) {
             EngineSeam::setReady(s, false);
             // The alert is the engine's own message, so the reason a check failed is what the
             // user reads.
             EngineSeam::setMessage(s, QStringLiteral("The bundled voice engine is missing."));
         },
         QStringLiteral("The bundled voice engine is missing.")},
        {"voice profile removed",
         [](StudioStore& s, FakeSystemInfo&) {
             s.editWorkspace([](Workspace& w) { w.projects.front().voiceID = QUuid::createUuid(); });
         },
         QStringLiteral("The selected voice profile is unavailable. Select a voice before generating.")},
        {"2,000 characters", text(QString(2000, u'a')), std::nullopt},
        {"2,001 characters", text(QString(2001, u'a')), kTooLong},
        {"1,999 characters and two trailing spaces", text(QString(1999, u'a') + QStringLiteral("  ")), kTooLong},
        {"blank", text(QStringLiteral(" \n\t\u2028 ")), kTooLong},
        {"2,000 letters with combining marks", text(QStringLiteral("e\u0301\u0323").repeated(2000)), std::nullopt},
        {"300 MiB free", freeSpace(qint64(314'572'800)), std::nullopt},
        {"a byte less", freeSpace(qint64(314'572'799)),
         QStringLiteral("Free at least 300 MB of disk space before generating audio.")},
        {"free space unknown", freeSpace(QStringLiteral("No such file or directory")),
         QStringLiteral("No such file or directory")},
        {"a blank text before a full disk",
         [&](StudioStore& s, FakeSystemInfo& system) {
             // Two conditions fail at once here and in the next case, which fixes the order of the
             // checks: voice first, then text, then disk space.
             text(QStringLiteral(" "))(s, system);
             system.free = qint64(0);
         },
         kTooLong},
        {"a missing voice before a blank text",
         [&](StudioStore& s, FakeSystemInfo& system) {
             text(QStringLiteral(" "))(s, system);
             s.editWorkspace([](Workspace& w) { w.projects.front().voiceID = QUuid::createUuid(); });
         },
         QStringLiteral("The selected voice profile is unavailable. Select a voice before generating.")},
    };
    // Admitted jobs end at once.
    script(QStringLiteral("exit 1"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The faked system is shared by all cases, so the space a case took away is given back
        // before the next store is made.
        fakes.system->free = qint64(1) << 40;
        const auto store = readyStore(narration({QStringLiteral("Hello there.")}));
        c.arrange(*store, *fakes.system);
        // Taken after arranging, since that step edits the workspace too; what follows then
        // compares only what generate did.
        const std::vector<VoiceJob> before = store->workspace().jobs;
        store->generate(false);
        EXPECT_EQ(store->alert(), c.alert);
        if (c.alert) {
            EXPECT_EQ(store->workspace().jobs, before);
        } else {
            ASSERT_EQ(store->workspace().jobs.size(), before.size() + 1);
            // An admitted job has to end before the next case, which uses the same library and
            // faked system.
            EXPECT_TRUE(settle(*store));
        }
    }
}

TEST_F(GenerationAdmissionTest, TheJobIsASnapshotOfTheRequestWithTheSpokenAndTheWrittenText) {
    // The e and its accent are two code points here, while the job is expected to hold the single
    // composed letter.
    Workspace w = narration({QStringLiteral("Cafe\u0301 runs on the CPU."), QStringLiteral("Second.")});
    const VoiceProfile voice{.name = QStringLiteral("Mara"),
                             .reference = QStringLiteral("Voices/mara.wav"),
                             .transcript = QStringLiteral("Mara speaking.")};
    w.voices = {voice};
    VoiceProject& project = w.projects.front();
    project.voiceID = voice.id;
    project.delivery = QStringLiteral("calm");
    project.quality = Quality::detailed;
    project.speed = 1.2;
    project.pitch = -1;
    project.lufsTarget = -16;
    // The segment's own pitch wins over the project's: the first job gets 2, and the second, whose
    // segment sets none, gets the project's -1.
    project.segments[0].pitch = 2;
    w.useCPU = true;
    // With the CPU chosen these 20 layers must not reach the job, which is expected to hold 0.
    w.gpuLayers = 20;
    const auto store = readyStore(w);
    recordAppends(*store);
    // A save hands over the workspace as it is when saving() turns true.
    std::vector<size_t> jobsWritten;
    QObject::connect(store.get(), &StudioStore::savingChanged, [&] {
        if (store->saving()) jobsWritten.push_back(store->workspace().jobs.size());
    });
    // The long sleep keeps the first job from finishing while the test looks at the queue and the
    // saves.
    script(QStringLiteral("sleep 30"));
    store->generate(true);

    ASSERT_EQ(appended.size(), 2u);
    const VoiceJob& job = appended[0];
    const QString written = QStringLiteral("Caf\u00e9 runs on the CPU.");
    // Only the id is taken from the job itself, because it is new each time. Fields not named here
    // keep their defaults, so a job that the runner had already touched would not compare equal.
    const VoiceJob expected{
        .id = job.id,
        .projectID = project.id,
        .segmentID = project.segments[0].id,
        .projectName = QStringLiteral("Narration"),
        .segmentName = QStringLiteral("Part 1"),
        .text = PronunciationRule::apply(PronunciationRule::defaultRules(), written),
        .delivery = QStringLiteral("calm"),
        .voiceID = voice.id,
        .reference = QStringLiteral("Voices/mara.wav"),
        .transcript = QStringLiteral("Mara speaking."),
        .quality = Quality::detailed,
        .cpu = true,
        .cpuThreads = 4,
        .gpuLayers = 0,
        .created = *fakes.now,
        .speed = 1.2,
        .pitch = 2,
        .lufsTarget = -16,
        .sourceText = written,
    };
    EXPECT_EQ(job, expected);
    EXPECT_NE(job.text, written) << "the default dictionary respells CPU";
    EXPECT_EQ(appended[1].pitch, -1);
    ASSERT_FALSE(jobsWritten.empty());
    // A save between the two appends would have recorded 1, and a stop at that moment would have
    // stored half of the request.
    EXPECT_EQ(jobsWritten.front(), 2u) << "both appended before the first save";

    EXPECT_EQ(store->voiceName(voice.id), QStringLiteral("Mara"));
    EXPECT_EQ(store->voiceName(std::nullopt), QStringLiteral("Studio voice"));
    EXPECT_EQ(store->voiceName(QUuid::createUuid()), QStringLiteral("Studio voice"));
}

TEST_F(GenerationAdmissionTest, FiftyPendingCountEveryCandidateEvenOneAlreadyQueued) {
    const auto store =
        readyStore(narration({QStringLiteral("One."), QStringLiteral("Two."), QStringLiteral("Three.")}));
    const VoiceProject project = *store->project();
    VoiceJob queuedFirst{.projectID = project.id, .segmentID = project.segments[0].id, .text = QStringLiteral("One.")};
    store->editWorkspace([&](Workspace& w) {
        // assign() copies one job 47 times, id included, so the loop has to give each copy an id
        // of its own.
        w.jobs.assign(47, VoiceJob{.projectID = QUuid::createUuid(), .text = QStringLiteral("Elsewhere.")});
        for (VoiceJob& job : w.jobs) job.id = QUuid::createUuid();
        w.jobs.push_back(queuedFirst);
    });
    const std::vector<VoiceJob> before = store->workspace().jobs;
    // There are 47 + 1 pending jobs and three candidates: 48 + 3 = 51 is over the limit, although
    // the first segment is already queued and only two jobs would be added.
    store->generate(true);
    EXPECT_EQ(store->alert(), QStringLiteral("The queue supports up to 50 pending segments. Let some finish first."));
    EXPECT_EQ(store->workspace().jobs, before);

    // With one pending job less, the three candidates fit, and the queued one is not queued twice.
    store->dismissAlert();
    store->editWorkspace([](Workspace& w) { w.jobs.erase(w.jobs.begin()); });
    script(QStringLiteral("sleep 30"));
    store->generate(true);
    EXPECT_EQ(store->alert(), std::nullopt);
    const auto& jobs = store->workspace().jobs;
    // The 47 remaining jobs and three candidates make exactly 50, which is allowed. Two are really
    // added, giving 49, and they follow the queued one at index 46.
    ASSERT_EQ(jobs.size(), 49u);
    EXPECT_EQ(jobs[47].segmentID, project.segments[1].id);
    EXPECT_EQ(jobs[48].segmentID, project.segments[2].id);
    EXPECT_EQ(store->pendingCount(), 49);
}

TEST_F(GenerationAdmissionTest, OnlyActiveJobsForTheCandidatesOpenTheQueueWithoutSaving) {
    const auto store = readyStore(narration({QStringLiteral("One.")}));
    const VoiceProject project = *store->project();
    store->editWorkspace([&](Workspace& w) {
        // A job is pending by default, so this stands for the segment already being in the queue.
        w.jobs.push_back(VoiceJob{.projectID = project.id, .segmentID = project.segments[0].id});
    });
    // Read after the edit, so that equal bytes at the end mean generate itself wrote nothing new
    // to disk.
    const QByteArray stored = workspaceBytes();
    store->generate(false);
    EXPECT_TRUE(store->queueVisible());
    EXPECT_EQ(store->workspace().jobs.size(), 1u);
    EXPECT_EQ(store->alert(), std::nullopt);
    EXPECT_EQ(store->notice(), std::nullopt);
    EXPECT_EQ(workspaceBytes(), stored);
}

TEST_F(GenerationAdmissionTest, GeneratingASegmentSelectsItFirst) {
    const auto store = readyStore(narration({QStringLiteral("One."), QStringLiteral("Two.")}));
    // The second segment is used because the first is the likely selection at the start; a job for
    // the first would show that the old selection was used.
    const QUuid second = segmentAt(*store, 1).id;
    store->generateSegment(second);
    EXPECT_EQ(store->workspace().selectedSegment, second);
    ASSERT_EQ(store->workspace().jobs.size(), 1u);
    EXPECT_EQ(store->workspace().jobs[0].segmentID, second);
    EXPECT_TRUE(settle(*store));
}

}  // namespace
