/*
 * Checks when the store writes its workspace, in which order, and what is on disk afterwards.
 * Writes are counted and timed through savingChanged, and the results are read back from the
 * workspace file and from the backup that holds the write before it. Most tests use a store in
 * this process; the last one kills a separate process in the middle of its saves and inspects the
 * files it left.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "store_fixture.h"

namespace {

class StoreSavingTest : public StoreFixture {
protected:
    // Counts the writes: every write attempt ends by clearing saving().
    void watchWrites(StudioStore& store) {
        // Started here so that request times and write times are measured on the same clock.
        clock.start();
        QObject::connect(&store, &StudioStore::savingChanged, [this, &store] {
            if (store.saving()) return;
            ++writes;
            writtenAt = clock.elapsed();
        });
    }
    // Changes the memory only. The tests ask for each save themselves, which lets them choose
    // between a delayed and an immediate one.
    static void setLanguage(StudioStore& store, const QString& code) {
        store.editWorkspace([&](Workspace& w) { w.language = code; });
    }
    // A workspace whose writes take a while: a thousand takes.
    static Workspace large() {
        // A hundred texts with ten takes each, so that a save can still be running when the next
        // is asked for.
        Workspace w = narrationWorkspace(QStringList(100, QStringLiteral("Some words to speak.")));
        for (Segment& segment : w.projects.front().segments) {
            for (int i = 0; i < 10; ++i) {
                segment.takes.push_back(AudioTake{.path = QStringLiteral("Jobs/x/take.wav"), .text = segment.text});
            }
        }
        return w;
    }

    QElapsedTimer clock;
    int writes = 0;
    // Milliseconds on the clock above; -1 until a write has ended.
    qint64 writtenAt = -1;
};

TEST_F(StoreSavingTest, ABurstOfDebouncedSavesWritesOnceHalfASecondAfterTheLast) {
    const auto store = makeStore();
    watchWrites(*store);
    qint64 lastRequest = 0;
    // Ten requests 100 ms apart last a full second, twice the delay. That nothing is written
    // meanwhile shows that each request restarts the wait.
    for (int i = 0; i < 10; ++i) {
        setLanguage(*store, QString::number(i));
        store->save(false);
        lastRequest = clock.elapsed();
        EXPECT_TRUE(store->saving()) << i;
        runEventLoop(100);
    }
    EXPECT_EQ(writes, 0);
    EXPECT_TRUE(store->saving());

    ASSERT_TRUE(waitUntil([&] { return writes > 0; }));
    EXPECT_GE(writtenAt - lastRequest, 500);
    EXPECT_FALSE(store->saving());
    EXPECT_EQ(storedWorkspace().language, "9");
    // Longer than the delay, so a timer left running would show up as a second write.
    runEventLoop(700);
    EXPECT_EQ(writes, 1);
}

TEST_F(StoreSavingTest, AnImmediateSaveOrShutdownWritesAtOnceAndDropsThePendingSave) {
    const QString take = path("take.wav");
    QFile(take).open(QIODevice::WriteOnly);
    for (bool quitting : {false, true}) {
        SCOPED_TRACE(quitting ? "shutdown" : "immediate save");
        const auto store = makeStore();
        store->player().load(take, true);
        // The counter belongs to the fixture and would carry over from the first round.
        writes = 0;
        watchWrites(*store);
        setLanguage(*store, "fr");
        // Leaves a delayed save pending. If the immediate write did not drop it, a second write
        // would follow within the 700 ms below.
        store->save(false);
        const QString last = quitting ? "it" : "de";
        setLanguage(*store, last);
        quitting ? store->shutdown() : store->save(true);
        // An immediate save may still be running when save() returns; shutdown has already ended
        // its write.
        if (!quitting) store->waitForSaves();

        EXPECT_EQ(writes, 1);
        EXPECT_FALSE(store->saving());
        EXPECT_EQ(storedWorkspace().language, last);
        // Shutting down also stops the player, an immediate save leaves it playing.
        EXPECT_EQ(store->player().isPlaying(), !quitting);
        runEventLoop(700);
        EXPECT_EQ(writes, 1);
    }
}

TEST_F(StoreSavingTest, AFailedWriteShowsTheSystemsReasonAndTheNextSaveTriesAgain) {
    const auto store = makeStore();
    // The start-up wrote the first file; the next write keeps it as the backup, where a folder now stands.
    ASSERT_TRUE(QDir().mkpath(backupFile()));
    setLanguage(*store, "de");
    store->save(false);
    // saving() is cleared after a failed write too, so this wait ends.
    ASSERT_TRUE(waitUntil([&] { return !store->saving(); }));

    ASSERT_TRUE(store->alert());
    const QString& alert = *store->alert();
    const QString head = QStringLiteral("Could not save your changes: ");
    const QString tail = QStringLiteral(". Keep the app open and free some disk space.");
    EXPECT_TRUE(alert.startsWith(head) && alert.endsWith(tail)) << alert.toStdString();
    // Of the reason in the middle only the file name is checked, as the system's wording may vary.
    EXPECT_TRUE(alert.mid(head.size()).contains("previous-workspace.json")) << alert.toStdString();
    // The failure leaves the old file in place and the edit in memory, and the store stays
    // writable, so nothing is lost before the next try.
    EXPECT_EQ(storedWorkspace().language, "en");
    EXPECT_EQ(store->workspace().language, "de");
    EXPECT_FALSE(store->readOnly());

    ASSERT_TRUE(QDir(backupFile()).removeRecursively());
    store->save(true);
    EXPECT_EQ(storedWorkspace().language, "de");
}

TEST_F(StoreSavingTest, ReadOnlyModeNeverWritesNorMarksASavePending) {
    // Incomplete JSON, which makes the store open read-only.
    writeWorkspaceBytes("{");
    const auto store = makeStore();
    ASSERT_TRUE(store->readOnly());
    int savingChanges = 0;
    QObject::connect(store.get(), &StudioStore::savingChanged, [&] { ++savingChanges; });

    setLanguage(*store, "de");
    store->save(false);
    store->save(true);
    // Long enough for a delayed save to run, had one been scheduled.
    runEventLoop(700);
    store->shutdown();
    store->shutdown();

    EXPECT_EQ(savingChanges, 0);
    EXPECT_EQ(workspaceBytes(), "{");
}

TEST_F(StoreSavingTest, ShutdownTwiceWritesTheSameWorkspaceTwice) {
    const auto store = makeStore();
    watchWrites(*store);
    // Writes although nothing was changed. Equal bytes after the second call show that the same
    // workspace is always written the same way.
    store->shutdown();
    const QByteArray first = workspaceBytes();
    store->shutdown();
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(workspaceBytes(), first);
    EXPECT_EQ(storedWorkspace(), store->workspace());
}

// Saves asked for in a row are written one after the other in that order; waiting for them, shutting down or
// letting the store go ends each of them first.
TEST_F(StoreSavingTest, QueuedSavesLandInOrderAndEndBeforeShutdownOrDestructionReturns) {
    writeWorkspace(large());
    for (const char* end : {"wait", "shutdown", "destruction"}) {
        SCOPED_TRACE(end);
        auto store = makeStore();
        for (int i = 0; i < 10; ++i) {
            setLanguage(*store, QString::number(i));
            store->save(true);
            EXPECT_TRUE(store->saving());
        }
        // Comparing with a std::string compares the text and not the two pointers.
        if (end == std::string("wait")) store->waitForSaves();
        if (end == std::string("shutdown")) store->shutdown();
        if (end == std::string("destruction")) store.reset();
        // Empty after the reset, when only the files are left to look at.
        if (store) {
            EXPECT_FALSE(store->saving());
        }

        EXPECT_EQ(library().load().language, "9");
        // The backup is the write before the last. After ten saves the file holds "9" and the
        // backup "8", which fails if a save was skipped or overtook another. Shutdown writes "9"
        // again and so pushes "9" into the backup.
        QFile backup(backupFile());
        ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
        // Shutting down writes once more.
        const char* const previous = end == std::string("shutdown") ? "9" : "8";
        EXPECT_EQ(Workspace::fromJson(QJsonDocument::fromJson(backup.readAll()).object()).language, previous);
    }
}

// Continuous typing restarts the half-second wait for ever; the file still follows within about two seconds.
TEST_F(StoreSavingTest, ContinuousEditsReachTheFileWithinAboutTwoSeconds) {
    const auto store = makeStore();
    // Puts a number below the first edit into the file. Until edit 0 arrives, stored + 1 is then
    // index 0; the text "en" would read as 0 and count as edit 0.
    setLanguage(*store, "-1");
    store->save(true);
    store->waitForSaves();
    watchWrites(*store);
    std::vector<qint64> editedAt;
    qint64 worstLag = 0;
    for (int i = 0; i < 40; ++i) {
        editedAt.push_back(clock.elapsed());
        setLanguage(*store, QString::number(i));
        store->save(false);
        runEventLoop(100);
        const qsizetype stored = library().load().language->toInt();
        // The lag is the age of the oldest edit not yet in the file. With 4 stored at i = 20 that
        // is edit 5, made about 1500 ms before edit 20, so the lag is about 1600 ms after this
        // round's wait.
        if (stored < i) worstLag = std::max(worstLag, clock.elapsed() - editedAt[size_t(stored + 1)]);
    }
    EXPECT_GE(writes, 1);
    // A second above the expected two, to allow for slow machines.
    EXPECT_LE(worstLag, 3000);
    ASSERT_TRUE(waitUntil([&] { return !store->saving(); }));
    EXPECT_EQ(storedWorkspace().language, "39");
}

// A studio killed at any moment of its saving leaves a workspace and a backup that load, holding every write that
// had ended.
TEST_F(StoreSavingTest, KillingTheStudioDuringItsSavesLosesNoWriteThatEnded) {
    writeWorkspace(large());
    // A fixed seed, so the delays are the same in each run.
    std::minstd_rand random(7);
    // The rounds share one library, so each process starts from whatever the last kill left
    // behind.
    for (int kill = 0; kill < 40; ++kill) {
        SCOPED_TRACE(kill);
        QProcess loop;
        loop.start(QStringLiteral(STORE_SAVE_LOOP), {libraryRoot()});
        qint64 ended = 0;
        // Keeps the number on the last complete line; a line cut off by the kill is not read.
        const auto readRounds = [&] {
            while (loop.canReadLine()) ended = loop.readLine().trimmed().toLongLong();
        };
        // Waits for the first report, so that at least one write has ended before the kill.
        ASSERT_TRUE(loop.waitForReadyRead(20000)) << loop.readAllStandardError().toStdString();
        readRounds();
        // Between 0 and 39 ms, to hit different moments of a save.
        QThread::msleep(random() % 40);
        ::kill(pid_t(loop.processId()), SIGKILL);
        ASSERT_TRUE(loop.waitForFinished(20000));
        // Picks up lines printed before the kill but not read yet.
        readRounds();

        ASSERT_GT(ended, 0);
        const Workspace stored = library().load();
        ASSERT_TRUE(stored.language);
        // The file may be ahead, since a write can end before its line is printed: with 12
        // reported, 13 is fine and 11 is a lost write.
        EXPECT_GE(stored.language->toLongLong(), ended);
        QFile backup(backupFile());
        ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
        const QJsonDocument previous = QJsonDocument::fromJson(backup.readAll());
        ASSERT_TRUE(previous.isObject());
        EXPECT_NO_THROW(Workspace::fromJson(previous.object()));
    }
}

}  // namespace
