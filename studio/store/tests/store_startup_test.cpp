/*
 * Checks what the store does on opening a library: it gives an empty one a sample project, marks
 * jobs that were active as interrupted, picks a project when the stored choice fits none, and
 * writes the result back. A test first puts a workspace file in place, makes a store from it and
 * compares the store's state with the file. If loading or writing back fails, or the library is
 * opened read-only, the store must be read-only and the file keep its bytes, even through later
 * saves and shutdown. The last test follows the updater's changes to the store's listeners.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "model/job_status.h"
#include "store/failure.h"
#include "store_fixture.h"

namespace {

const QString kInterrupted = QStringLiteral("Interrupted when the app closed. Retry explicitly to continue.");
// The start of the alert for each way a store becomes read-only here. The reason follows straight
// after the blank line at its end.
const QString kLoadAlert = QStringLiteral(
    "Could not load your workspace. Existing files have not been overwritten. Open the library folder to recover "
    "Backups/previous-workspace.json.\n\n");

VoiceProject projectWith(const QString& name, std::initializer_list<const char*> segments) {
    VoiceProject project;
    project.name = name;
    // Cleared so that the project holds just the named segments, whatever a new project starts
    // with.
    project.segments.clear();
    for (const char* segment : segments) project.segments.push_back(Segment{.name = segment});
    return project;
}

// The project needs at least one segment, as the job is tied to the first. The message is a marker
// that shows later whether start-up rewrote the job.
VoiceJob jobWith(const VoiceProject& project, JobStatus status) {
    VoiceJob job;
    job.projectID = project.id;
    job.segmentID = project.segments.front().id;
    job.status = status;
    job.message = QStringLiteral("as it was");
    return job;
}

// Two projects, the first selected, with jobs in every state: two queued and one running among them.
Workspace busyWorkspace() {
    Workspace w;
    w.projects = {projectWith("A", {"a1", "a2"}), projectWith("B", {"b1"})};
    w.selectedProject = w.projects[0].id;
    // The second segment is selected, so a fall back to the first would show.
    w.selectedSegment = w.projects[0].segments[1].id;
    // Tests rely on this order: the active jobs are at positions 0, 1 and 3, and position 6 was
    // interrupted already.
    for (JobStatus s : {JobStatus::queued, JobStatus::running, JobStatus::completed, JobStatus::queued,
                        JobStatus::failed, JobStatus::cancelled, JobStatus::interrupted}) {
        w.jobs.push_back(jobWith(w.projects[0], s));
    }
    return w;
}

std::vector<JobStatus> statuses(const Workspace& w) {
    std::vector<JobStatus> out;
    for (const VoiceJob& job : w.jobs) out.push_back(job.status);
    return out;
}

class StoreStartupTest : public StoreFixture {};

TEST_F(StoreStartupTest, AnEmptyLibraryGetsTheSampleProjectOpensSetupAndIsWrittenAtOnce) {
    const auto store = makeStore();
    EXPECT_FALSE(store->readOnly());
    ASSERT_EQ(store->workspace().projects.size(), 1u);
    const VoiceProject& sample = store->workspace().projects.front();
    EXPECT_EQ(sample.segments.size(), 3u);
    // Addresses are compared, not values: project() and segment() point into the store's own
    // workspace.
    EXPECT_EQ(store->project(), &sample);
    EXPECT_EQ(store->workspace().selectedSegment, sample.segments.front().id);
    EXPECT_EQ(store->segment(), &sample.segments.front());
    EXPECT_TRUE(store->setupVisible());
    EXPECT_EQ(store->notice(), std::nullopt);
    EXPECT_EQ(store->alert(), std::nullopt);
    EXPECT_EQ(storedWorkspace(), store->workspace());

    // The rest of the published state is as created: start-up touches neither the page nor the engine.
    EXPECT_EQ(store->page(), AppPage::studio);
    EXPECT_FALSE(store->engineReady());
    EXPECT_TRUE(store->engineChecking());
    EXPECT_EQ(store->engineMessage(), QStringLiteral("Verifying the bundled voice engine and models…"));
    EXPECT_FALSE(store->saving() || store->exporting() || store->importing());
    EXPECT_FALSE(store->queueVisible() || store->voiceWizardVisible() || store->exportVisible() ||
                 store->newProjectVisible() || store->languagePickerVisible() || store->dictionaryVisible() ||
                 store->presetsVisible() || store->updateVisible());
    EXPECT_TRUE(store->showPlaybackBar());
    EXPECT_EQ(store->player().loadedURL(), std::nullopt);
}

TEST_F(StoreStartupTest, ActiveJobsBecomeInterruptedAndAreCountedInTheNotice) {
    writeWorkspace(busyWorkspace());
    const auto store = makeStore();
    ASSERT_FALSE(store->readOnly()) << store->alert().value_or("").toStdString();

    const Workspace& w = store->workspace();
    // The job at position 6 was interrupted before this start, so it keeps its message and is left
    // out of the notice, which counts 3 and not 4.
    EXPECT_EQ(statuses(w), (std::vector{JobStatus::interrupted, JobStatus::interrupted, JobStatus::completed,
                                        JobStatus::interrupted, JobStatus::failed, JobStatus::cancelled,
                                        JobStatus::interrupted}));
    for (size_t i : {0, 1, 3}) EXPECT_EQ(w.jobs[i].message, kInterrupted) << i;
    for (size_t i : {2, 4, 5, 6}) EXPECT_EQ(w.jobs[i].message, "as it was") << i;
    EXPECT_EQ(store->notice(), QStringLiteral("Restored your workspace. 3 interrupted job(s) are available in Queue; "
                                              "nothing was automatically restarted."));
    EXPECT_EQ(store->pendingCount(), 0);
    EXPECT_EQ(store->runningJob(), nullptr);
    EXPECT_EQ(storedWorkspace(), w);

    // Three running jobs and one queued give a pending count of 4, so running jobs count as
    // pending too. With several running, the first in the list, at position 1, is the one
    // reported.
    store->editWorkspace([](Workspace& w) {
        for (size_t i : {1, 3, 5}) w.jobs[i].status = JobStatus::running;
        w.jobs[6].status = JobStatus::queued;
    });
    EXPECT_EQ(store->pendingCount(), 4);
    EXPECT_EQ(store->runningJob(), &store->workspace().jobs[1]);
}

TEST_F(StoreStartupTest, SelectionRepairAndTheSetupSheetFollowTheStoredWorkspace) {
    struct Case {
        const char* name;
        std::function<void(Workspace&)> edit;
        int selectedProject;             // index into the projects
        std::optional<QString> segment;  // the selector's segment by name
        bool setupVisible;
    };
    // Without any selection the first project and its first segment are used. A project without
    // segments is still selected, but then there is no segment to return. The setup sheet depends
    // on the onboarding flag and not on the selection.
    const Case cases[] = {
        {"stored selection", [](Workspace&) {}, 0, "a2", true},
        {"stale project, segment of another project",
         [](Workspace& w) {
             // Projects B and C remain while the selected id is still that of A, so B is chosen.
             // The stored segment c1 belongs to C and is not found in B, so the selector gives b1.
             w.projects.erase(w.projects.begin());
             w.projects.push_back(projectWith("C", {"c1"}));
             w.selectedSegment = w.projects[1].segments[0].id;
         },
         0, "b1", true},
        {"nothing selected",
         [](Workspace& w) {
             w.selectedProject.reset();
             w.selectedSegment.reset();
         },
         0, "a1", true},
        {"project without segments", [](Workspace& w) { w.projects[0].segments.clear(); }, 0, std::nullopt, true},
        {"onboarding completed", [](Workspace& w) { w.completedOnboarding = true; }, 0, "a2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace stored = busyWorkspace();
        // Without jobs nothing gets interrupted, so the notice must stay empty.
        stored.jobs.clear();
        c.edit(stored);
        writeWorkspace(stored);

        const auto store = makeStore();
        const Workspace& w = store->workspace();
        EXPECT_EQ(w.projects.size(), stored.projects.size());
        EXPECT_EQ(w.selectedProject, w.projects[size_t(c.selectedProject)].id);
        // The stored segment selection is never repaired; only the selector falls back.
        EXPECT_EQ(w.selectedSegment, stored.selectedSegment);
        EXPECT_EQ(store->segment() ? std::optional(store->segment()->name) : std::nullopt, c.segment);
        EXPECT_EQ(store->setupVisible(), c.setupVisible);
        EXPECT_EQ(store->notice(), std::nullopt);
        EXPECT_EQ(storedWorkspace(), w);
    }
}

TEST_F(StoreStartupTest, AWorkspaceThatCannotBeLoadedLeavesTheStoreReadOnlyAndTheFileUntouched) {
    Workspace newer = busyWorkspace();
    QJsonObject newerJson = newer.toJson();
    // All else in this workspace is valid, so the schema version is the one reason to refuse it.
    newerJson["schemaVersion"] = 2;
    struct Case {
        const char* name;
        QByteArray bytes;
        std::optional<QString> description;  // the loader's own when absent
    };
    const Case cases[] = {
        {"not JSON", "{ \"projects\": [", std::nullopt},
        {"not an object", "[]", std::nullopt},
        {"newer schema", QJsonDocument(newerJson).toJson(),
         QStringLiteral("This workspace requires a newer Fennimar Voice version. No files were changed.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeWorkspaceBytes(c.bytes);
        // The loader is asked for its own message first, so the test need not spell out the
        // wording for malformed files. The assertion guards the use of the value below.
        const std::optional<QString> loaderFailure = failureOf([&] { library().load(); });
        ASSERT_TRUE(loaderFailure);

        const auto store = makeStore();
        EXPECT_TRUE(store->readOnly());
        EXPECT_EQ(store->alert(), kLoadAlert + c.description.value_or(*loaderFailure));
        EXPECT_TRUE(store->workspace().projects.empty());
        EXPECT_EQ(store->project(), nullptr);
        EXPECT_EQ(store->segment(), nullptr);
        EXPECT_FALSE(store->setupVisible());
        EXPECT_EQ(store->notice(), std::nullopt);

        // Both calls must leave the damaged file as it is, and must not make a backup from it
        // either, since the alert sends the reader to that backup.
        store->save(true);
        store->shutdown();
        EXPECT_EQ(workspaceBytes(), c.bytes);
        EXPECT_FALSE(QFile::exists(backupFile()));
    }
}

// Permissions do not stop root, so a folder where the backup goes makes the write-back fail.
TEST_F(StoreStartupTest, AWorkspaceThatCannotBeWrittenBackKeepsTheStartUpInMemoryAndTheFileUntouched) {
    Workspace stored = busyWorkspace();
    // The projects go but the jobs stay, so this start has jobs to interrupt as well as a sample
    // project to add.
    stored.projects.clear();
    writeWorkspace(stored);
    const QByteArray before = workspaceBytes();
    // A backup file left from writing the workspace has to go first, as a folder cannot be made
    // where a file of that name stands.
    QFile::remove(backupFile());
    ASSERT_TRUE(QDir().mkpath(backupFile()));

    const auto store = makeStore();
    EXPECT_TRUE(store->readOnly());
    ASSERT_TRUE(store->alert());
    // The reason after the fixed start comes from the failed write, so it is not compared word for
    // word: it must name the backup file, and the alert must be more than 30 characters longer
    // than its fixed start.
    EXPECT_TRUE(store->alert()->startsWith(kLoadAlert)) << store->alert()->toStdString();
    EXPECT_TRUE(store->alert()->contains("previous-workspace.json", Qt::CaseSensitive));
    EXPECT_GT(store->alert()->size(), kLoadAlert.size() + 30);
    // Everything before the write stays: the interrupted jobs, the sample project, its selection, notice and sheet.
    EXPECT_EQ(store->workspace().jobs[1].status, JobStatus::interrupted);
    ASSERT_EQ(store->workspace().projects.size(), 1u);
    EXPECT_NE(store->project(), nullptr);
    EXPECT_TRUE(store->notice());
    EXPECT_TRUE(store->setupVisible());

    // Neither an explicit save nor a changed setting followed by shutdown may start a write.
    store->save(false);
    EXPECT_FALSE(store->saving());
    store->setLanguage("de");
    store->shutdown();
    EXPECT_EQ(workspaceBytes(), before);
}

// A library the studio holds no lock on, as it cannot write there: loaded, but never written, by one studio or two.
TEST_F(StoreStartupTest, ALibraryOpenedReadOnlyIsLoadedAndNeverWritten) {
    Workspace stored = busyWorkspace();
    writeWorkspace(stored);
    const QByteArray before = workspaceBytes();
    // Removed so that finding no backup at the end shows that this store made none.
    QFile::remove(backupFile());

    // Built directly rather than through makeStore(), to pass the read-only access.
    const auto store = std::make_unique<StudioStore>(library(), assets(), fakes.platform(),
                                                     StudioStore::LibraryAccess::readOnly);
    EXPECT_TRUE(store->readOnly());
    EXPECT_EQ(store->alert(), kLoadAlert + "Fennimar Voice cannot write to the library at " + libraryRoot() +
                                  ", so it opened it read-only.");
    EXPECT_EQ(store->workspace().projects.size(), 2u);
    // This job was running in the file. It is interrupted in memory alone, as the unchanged bytes
    // show below.
    EXPECT_EQ(store->workspace().jobs[1].status, JobStatus::interrupted);
    store->shutdown();
    EXPECT_EQ(workspaceBytes(), before);
    EXPECT_FALSE(QFile::exists(backupFile()));
}

TEST_F(StoreStartupTest, TheUpdaterIsLinkedAndForwardsItsChangesOnlyOutsideReadOnlyMode) {
    for (bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "read-only" : "normal");
        // The first round leaves a valid workspace behind. These bytes replace it, so the second
        // store cannot load and becomes read-only.
        if (damaged) writeWorkspaceBytes("damaged");
        const auto store = makeStore();
        EXPECT_EQ(store->updater().store(), store.get());
        // Changes still waiting from the start are delivered here, before the counter is
        // connected, so that they are not counted.
        QCoreApplication::processEvents();

        int changes = 0;
        QObject::connect(store.get(), &StudioStore::changed, [&] { ++changes; });
        store->updater().setStatus(UpdateStatus{UpdateStatus::Checking{}});
        store->updater().setLastCheckDate(QDateTime::currentDateTimeUtc());
        QCoreApplication::processEvents();
        // The status and the date are set before events are processed, and the two reach listeners
        // as one change. On a read-only store neither is passed on.
        EXPECT_EQ(changes, damaged ? 0 : 1);
    }
}

}  // namespace
