#include <fcntl.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "bridge/cancellation_error.h"
#include "bridge/job_control.h"
#include "generation_fixture.h"
#include "store/serial_worker.h"

namespace {

using namespace std::chrono_literals;

class StoreDestructionTest : public StoreFixture {};

TEST_F(StoreDestructionTest, APendingDebouncedSaveDiesWithTheStore) {
    auto store = makeStore();
    const QByteArray before = workspaceBytes();
    store->editWorkspace([](Workspace& w) { w.language = "de"; });
    store->save(false);
    store.reset();
    runEventLoop(700);
    EXPECT_EQ(workspaceBytes(), before);
}

// The store's own order when it goes while a job runs: cancel the run's control, then join the worker. The engine
// stops, the worker ends within the kill delay, queued items never start, and an outcome posted back to the
// destroyed owner is never delivered.
TEST_F(StoreDestructionTest, AnOwnerGoingWhileTheEngineRunsStopsItAndHearsNothing) {
    const int log = ::open(QFile::encodeName(path("engine.log")).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(log, 0);
    auto process = std::make_shared<EngineProcess>(EngineLaunch{
        .executable = "/bin/sleep", .arguments = {"30"}, .workingFolder = path(""), .environment = {}, .logFd = log});
    auto control = std::make_shared<JobControl>();
    auto owner = std::make_unique<QObject>();
    auto worker = std::make_unique<SerialWorker>();
    std::atomic<bool> cancelled = false;
    bool delivered = false;
    std::atomic<int> laterItems = 0;

    worker->post([&, control, process, context = owner.get()] {
        try {
            control->run(process, 60);
        } catch (const CancellationError&) {
            cancelled = true;
        }
        QMetaObject::invokeMethod(context, [&] { delivered = true; }, Qt::QueuedConnection);
    });
    worker->post([&] { ++laterItems; });
    while (!process->isRunning()) std::this_thread::sleep_for(1ms);

    QElapsedTimer clock;
    clock.start();
    worker->close();
    control->cancel();
    worker.reset();
    owner.reset();
    QCoreApplication::processEvents();
    ::close(log);

    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(process->isRunning());
    EXPECT_EQ(laterItems, 0);
    EXPECT_FALSE(delivered);
}

class StoreDestructionWhileRunningTest : public GenerationFixture {};

// The engine would sleep for half a minute: the store going stops it, and the run's outcome, posted while the
// store goes, is never applied. The file keeps the job running, as a quit does.
TEST_F(StoreDestructionWhileRunningTest, TheEngineStopsAndTheOutcomeReachesNoStore) {
    auto store = readyStore(narration({QStringLiteral("One.")}));
    script(QStringLiteral("say started\nsleep 30"));
    store->generate(false);
    const VoiceJob job = store->workspace().jobs.front();
    const QString log = library().url(job.log());
    ASSERT_TRUE(waitUntil([&] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("started");
    }));

    QElapsedTimer clock;
    clock.start();
    store.reset();
    EXPECT_LT(clock.elapsed(), 5000);
    QCoreApplication::processEvents();
    ASSERT_EQ(storedWorkspace().jobs.size(), 1u);
    EXPECT_EQ(storedWorkspace().jobs.front().status, JobStatus::running);
}

}  // namespace
