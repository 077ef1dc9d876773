#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include "store_fixture.h"

namespace {

class StoreSavingTest : public StoreFixture {
protected:
    // Counts the writes: every write attempt ends by clearing saving().
    void watchWrites(StudioStore& store) {
        clock.start();
        QObject::connect(&store, &StudioStore::savingChanged, [this, &store] {
            if (store.saving()) return;
            ++writes;
            writtenAt = clock.elapsed();
        });
    }
    static void setLanguage(StudioStore& store, const QString& code) {
        store.editWorkspace([&](Workspace& w) { w.language = code; });
    }

    QElapsedTimer clock;
    int writes = 0;
    qint64 writtenAt = -1;
};

TEST_F(StoreSavingTest, ABurstOfDebouncedSavesWritesOnceHalfASecondAfterTheLast) {
    const auto store = makeStore();
    watchWrites(*store);
    qint64 lastRequest = 0;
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
        writes = 0;
        watchWrites(*store);
        setLanguage(*store, "fr");
        store->save(false);
        const QString last = quitting ? "it" : "de";
        setLanguage(*store, last);
        quitting ? store->shutdown() : store->save(true);

        EXPECT_EQ(writes, 1);
        EXPECT_FALSE(store->saving());
        EXPECT_EQ(storedWorkspace().language, last);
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
    ASSERT_TRUE(waitUntil([&] { return !store->saving(); }));

    ASSERT_TRUE(store->alert());
    const QString& alert = *store->alert();
    const QString head = QStringLiteral("Could not save your changes: ");
    const QString tail = QStringLiteral(". Keep the app open and free some disk space.");
    EXPECT_TRUE(alert.startsWith(head) && alert.endsWith(tail)) << alert.toStdString();
    EXPECT_TRUE(alert.mid(head.size()).contains("previous-workspace.json")) << alert.toStdString();
    EXPECT_EQ(storedWorkspace().language, "en");
    EXPECT_EQ(store->workspace().language, "de");
    EXPECT_FALSE(store->readOnly());

    ASSERT_TRUE(QDir(backupFile()).removeRecursively());
    store->save(true);
    EXPECT_EQ(storedWorkspace().language, "de");
}

TEST_F(StoreSavingTest, ReadOnlyModeNeverWritesNorMarksASavePending) {
    writeWorkspaceBytes("{");
    const auto store = makeStore();
    ASSERT_TRUE(store->readOnly());
    int savingChanges = 0;
    QObject::connect(store.get(), &StudioStore::savingChanged, [&] { ++savingChanges; });

    setLanguage(*store, "de");
    store->save(false);
    store->save(true);
    runEventLoop(700);
    store->shutdown();
    store->shutdown();

    EXPECT_EQ(savingChanges, 0);
    EXPECT_EQ(workspaceBytes(), "{");
}

TEST_F(StoreSavingTest, ShutdownTwiceWritesTheSameWorkspaceTwice) {
    const auto store = makeStore();
    watchWrites(*store);
    store->shutdown();
    const QByteArray first = workspaceBytes();
    store->shutdown();
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(workspaceBytes(), first);
    EXPECT_EQ(storedWorkspace(), store->workspace());
}

}  // namespace
