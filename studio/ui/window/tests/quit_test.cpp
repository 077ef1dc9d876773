/*
 * Exercises the quit path from a window close or a direct request, through the delegate's
 * question, to the store's shutdown. The tests read the outcome from several sides: the
 * terminating signal, the window's visibility, the player, the questions asked and the workspace
 * file's time. A refused quit must leave the window open and the take playing, while an accepted
 * one stops playback and emits terminating once. Most cases answer through scripted dialogs, one
 * clicks the host's own alert, and one uses dialogs that request a second quit from inside the
 * first.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QSignalSpy>
#include <QTest>

#include "alert_answer.h"
#include "store/engine_seam.h"
#include "window_fixture.h"

namespace {

const QString kPendingMessage = QStringLiteral("Generation is still in progress");
const QString kPendingText = QStringLiteral(
    "Quitting stops the current job. Your script and earlier takes are saved. Next launch will offer Retry for "
    "interrupted jobs.");

class QuitTest : public WindowFixture {
protected:
    // A playing take, which the store's shutdown stops, and a workspace file that is old until written again.
    void openPlaying() {
        Workspace workspace = quietWorkspace();
        giveTake(workspace);
        open(workspace);
        store->player().toggle();
        ASSERT_TRUE(store->player().isPlaying());
        // ReadWrite keeps the contents, and setFileTime needs an open file. With the time set back
        // to the epoch, a later write shows up even within the same clock second.
        QFile file(workspaceFile());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::fromSecsSinceEpoch(0), QFileDevice::FileModificationTime));
    }

    // True once anything has written the file after openPlaying set its time to zero; before
    // openPlaying it says nothing useful.
    bool workspaceWritten() const {
        return QFileInfo(workspaceFile()).lastModified() > QDateTime::fromSecsSinceEpoch(0);
    }

    // Whether a process runs the fixture's engine program.
    bool engineRuns() const {
        const QByteArray program = assets().executable().toUtf8();
        for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
            // The arguments in cmdline are separated by NUL bytes, so the first piece is the
            // program as it was launched. Entries that cannot be opened are skipped, and an empty
            // cmdline splits into one empty piece, so front() is still valid.
            if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().split('\0').front() == program) return true;
        }
        return false;
    }
};

TEST_F(QuitTest, WithNothingPendingTheWindowClosesWithoutAQuestionAfterTheShutdown) {
    openPlaying();
    QSignalSpy terminating(delegate.get(), &AppDelegate::terminating);
    EXPECT_TRUE(window->close());
    EXPECT_EQ(terminating.count(), 1);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(views.dialogs->asked.empty());
    EXPECT_FALSE(store->player().isPlaying());
    EXPECT_TRUE(workspaceWritten());
}

TEST_F(QuitTest, WithJobsPendingTheQuestionComesBeforeTheWindowCloses) {
    // Refusing comes first and accepting last, so the closed store is the one that the check after
    // the loop starts from.
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stop and quit" : "keep working");
        openPlaying();
        queueJob();
        views.dialogs->asked.clear();
        // The answer is an index into the buttons checked below: 0 is "Keep working", 1 is "Stop
        // and quit".
        views.dialogs->answers = {stop ? 1 : 0};
        QSignalSpy terminating(delegate.get(), &AppDelegate::terminating);
        EXPECT_EQ(window->close(), stop);
        EXPECT_EQ(terminating.count(), stop ? 1 : 0);
        ASSERT_EQ(views.dialogs->asked.size(), 1u);
        const Alert& asked = views.dialogs->asked.front();
        EXPECT_EQ(asked.message, kPendingMessage);
        EXPECT_EQ(asked.informativeText, kPendingText);
        EXPECT_EQ(asked.buttons, QStringList({"Keep working", "Stop and quit"}));
        EXPECT_EQ(asked.defaultButton, 0);
        EXPECT_EQ(window->isVisible(), !stop);
        EXPECT_EQ(store->player().isPlaying(), !stop);
        // The job still counts as pending after the shutdown, which is what lets the next start
        // find it.
        EXPECT_EQ(store->pendingCount(), 1);
        EXPECT_EQ(workspaceWritten(), stop);
    }
    // The next start finds the job that was waiting and offers it as interrupted.
    close();
    EXPECT_EQ(makeStore()->workspace().jobs.front().status, JobStatus::interrupted);
}

TEST_F(QuitTest, StopAndQuitInTheRealQuestionEndsTheRunningEngineAndQuits) {
    QDir().mkpath(QFileInfo(assets().executable()).absolutePath());
    // The link puts the fake program at the very path that engineRuns compares with.
    ASSERT_TRUE(QFile::link(QStringLiteral(FAKE_ENGINE), assets().executable()));
    // A child process takes its environment at launch, so this must be set before the segment is
    // generated.
    qputenv("FAKE_ENGINE", "sleep 30");
    dialogs = Dialogs::host();
    open();
    EngineSeam::setReady(*store, true);
    EngineSeam::setChecking(*store, false);
    store->generateSegment(store->project()->segments.front().id);
    ASSERT_TRUE(waitUntil([&] { return engineRuns(); }));

    // Armed before close(), because close() does not return until the question has been answered.
    const auto answer = answerNextAlert(QStringLiteral("Stop and quit"));
    QSignalSpy terminating(delegate.get(), &AppDelegate::terminating);
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(answer->clicked);
    EXPECT_EQ(answer->message, kPendingMessage);
    EXPECT_EQ(terminating.count(), 1);
    EXPECT_FALSE(window->isVisible());
    // The process may outlive close() by a moment, so its end is waited for.
    EXPECT_TRUE(waitUntil([&] { return !engineRuns(); }));
    qunsetenv("FAKE_ENGINE");
}

TEST_F(QuitTest, WhileAnImportRunsTheQuitIsRefused) {
    openPlaying();
    // The import's file work runs in the background; until it returns, `importing` holds the quit back.
    const QFuture<bool> imported = store->importVoice(QStringLiteral("/nonexistent/voice.wav"), "Ann", "", true);
    // Checked straight after the call, before the event loop has been given a turn to finish the
    // import.
    ASSERT_TRUE(store->importing());
    QSignalSpy terminating(delegate.get(), &AppDelegate::terminating);
    EXPECT_FALSE(window->close());
    ASSERT_EQ(views.dialogs->asked.size(), 1u);
    EXPECT_EQ(views.dialogs->asked.front().message, "Audio is still being prepared");
    // With a single button there is no answer that lets the quit go ahead.
    EXPECT_EQ(views.dialogs->asked.front().buttons, QStringList({"Keep app open"}));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(store->player().isPlaying());

    EXPECT_EQ(terminating.count(), 0);
    // Both conditions are needed, since the future can finish before the store clears its flag.
    // Waiting also keeps the background work from running on into the teardown.
    EXPECT_TRUE(QTest::qWaitFor([&] { return imported.isFinished() && !store->importing(); }, 10000));
}

TEST_F(QuitTest, ClosingTheStudioWindowQuitsWhileTheSettingsWindowIsOpen) {
    openPlaying();
    // With this second window open, Qt's rule of quitting after the last window closes does not
    // apply, so the quit has to come from the studio window's close.
    settings->present();
    settle();
    QSignalSpy terminating(delegate.get(), &AppDelegate::terminating);
    EXPECT_TRUE(window->close());
    EXPECT_EQ(terminating.count(), 1);
    EXPECT_FALSE(store->player().isPlaying());
}

// A second request while the question is open (SIGTERM during it, say) would ask again inside the first.
class ReentrantDialogs : public Dialogs {
public:
    int ask(QWidget*, const Alert&) override {
        ++asked;
        nested = delegate->requestQuit();
        return 0;
    }
    void open(QWidget*, const Alert&, std::function<void(int)>) override {}

    AppDelegate* delegate = nullptr;
    int asked = 0;
    // Starts as true, so only a nested request that really returned false can satisfy the test.
    bool nested = true;
};

TEST_F(QuitTest, ARequestWhileTheQuestionIsOpenIsDropped) {
    open();
    queueJob();
    auto dialogs = std::make_shared<ReentrantDialogs>();
    AppDelegate delegate(dialogs);
    delegate.setStore(store.get());
    // The delegate needs the dialogs at construction, so the pointer back is filled in afterwards.
    // Being declared later, the delegate is destroyed before the local dialogs pointer.
    dialogs->delegate = &delegate;
    EXPECT_FALSE(delegate.requestQuit());
    // A nested request that was not dropped would call ask again and raise the count beyond one.
    EXPECT_EQ(dialogs->asked, 1);
    EXPECT_FALSE(dialogs->nested);
}

}  // namespace
