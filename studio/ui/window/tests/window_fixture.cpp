/*
 * Builds and takes down the studio window for the tests around it. A workspace is written to the
 * library first and the store is then made on it, so a test sees loaded data rather than objects
 * it handed over. The delegate, the settings window and the studio window are built on top of that
 * store and are destroyed before it.
 */
#include "window_fixture.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>

#include "store/utility_pool.h"

WindowFixture::~WindowFixture() { close(); }

Workspace WindowFixture::quietWorkspace() {
    Workspace workspace;
    workspace.projects = {VoiceProject::sampleProject()};
    workspace.selectedProject = workspace.projects.front().id;
    workspace.selectedSegment = workspace.projects.front().segments.front().id;
    workspace.completedOnboarding = true;
    return workspace;
}

AudioTake WindowFixture::giveTake(Workspace& workspace) const {
    AudioTake take{.path = QStringLiteral("Jobs/take.wav"), .duration = 1, .text = QStringLiteral("Take")};
    QFile file(library().url(take.path));
    // Four bytes make the file exist; it holds no audio that could be played.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write("RIFF") == 4);
    Segment& segment = workspace.projects.front().segments.front();
    // Changes the workspace in memory only, so call this before handing it to open(). The stored
    // copy and the returned take share one id.
    segment.takes.push_back(take);
    segment.selectedTakeID = take.id;
    return take;
}

void WindowFixture::queueJob() const {
    store->editWorkspace([](Workspace& w) {
        VoiceJob job;
        job.projectID = w.projects.front().id;
        job.segmentID = w.projects.front().segments.front().id;
        job.status = JobStatus::queued;
        w.jobs.push_back(job);
    });
}

void WindowFixture::open(const Workspace& workspace) {
    // Lets a test open several workspaces in turn, and does nothing harmful on the first call.
    close();
    writeWorkspace(workspace);
    store = makeStore();
    delegate = std::make_unique<AppDelegate>(dialogs);
    const ViewPlatform platform{dialogs, views.filePanels};
    settings = std::make_unique<SettingsWindow>(*store, platform);
    window = std::make_unique<StudioWindow>(*store, *delegate, *settings, platform);
    window->show();
    delegate->setStore(store.get());
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // The engine check the start-up task began ends without an engine in the fixture's tree.
    settle();
    // The first settle() lets the start-up task hand its work to the pool, this waits for that
    // work, and the second settle() delivers what it posted back.
    UtilityPool::waitForDone();
    settle();
}

void WindowFixture::close() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMessageBox*>(top)) delete top;
    }
    // The window was built with references to the other three, so it goes first and the store
    // last.
    window.reset();
    settings.reset();
    delegate.reset();
    store.reset();
    settle();
}
