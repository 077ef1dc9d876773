/*
 * Runs the store's engine check against an installed test engine and watches its flags, their
 * signals and the message. The check works in UtilityPool and its outcome comes back through the
 * event loop, so a test has to wait for both before it looks at the store. Moving the engine's
 * executable away makes a check fail, and moving it back lets a retry pass.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QStringList>

#include "engine_install.h"
#include "store/utility_pool.h"
#include "store_fixture.h"

namespace {

class EngineCheckTest : public StoreFixture {
protected:
    // This overload hides the base class's makeStore, so the base one has to be named in full. It
    // keeps the faked platform and changes only the engine files.
    std::unique_ptr<StudioStore> makeStore(const EngineAssets& assets) const {
        return StoreFixture::makeStore(fakes.platform(), assets);
    }

    // The engine flags' signals in the order the store sends them.
    void record(StudioStore& store) {
        // The order is kept in the fixture, which outlives the stores the tests create; the
        // connections end with the store.
        QObject::connect(&store, &StudioStore::engineReadyChanged, [this] { flagOrder << "ready"; });
        QObject::connect(&store, &StudioStore::engineCheckingChanged, [this] { flagOrder << "checking"; });
        QObject::connect(&store, &StudioStore::engineMessageChanged, [this] { flagOrder << "message"; });
    }

    // Lets the last started check end and its outcome reach the store.
    static void settle() {
        // The order matters: once the pool is idle the outcome has been posted, and processing
        // events then delivers it. The other way round, the outcome could still be on its way when
        // settle() returns.
        UtilityPool::waitForDone();
        QCoreApplication::processEvents();
    }

    QStringList flagOrder;
};

TEST_F(EngineCheckTest, APassedCheckSetsReadyFirstAndIsNeverRepeated) {
    const EngineAssets assets = installEngine(this->assets());
    const auto store = makeStore(assets);
    record(*store);
    store->verifyEngine();
    EXPECT_TRUE(store->engineChecking());
    ASSERT_TRUE(waitUntil([&] { return store->engineReady(); }));
    EXPECT_FALSE(store->engineChecking());
    EXPECT_EQ(store->engineMessage(), "Local engine ready");
    // The first "checking" is the start and the second the end. Ready is sent before the check is
    // shown as over, so a listener never sees a passed check as neither running nor ready.
    EXPECT_EQ(flagOrder, (QStringList{"checking", "ready", "checking", "message"}));
    EXPECT_EQ(store->alert(), std::nullopt);
    // The check's fingerprints are the only preferences.
    EXPECT_EQ(QSettings(assets.preferencesFile, QSettings::IniFormat).allKeys(),
              (QStringList{"FennimarVerifiedModel.acoustic.gguf", "FennimarVerifiedModel.base.gguf"}));

    // A second check would now fail.
    ASSERT_TRUE(QFile::remove(assets.executable()));
    // With the signals cleared and the executable gone, an empty list after settle() proves that
    // no check was started, not merely that one passed again.
    flagOrder.clear();
    store->verifyEngine();
    settle();
    EXPECT_EQ(flagOrder, QStringList());
    EXPECT_TRUE(store->engineReady());
    EXPECT_EQ(store->engineMessage(), "Local engine ready");
}

TEST_F(EngineCheckTest, AFailedCheckShowsItsSentenceWithoutAlertAndARetryRunsAgain) {
    const EngineAssets assets = installEngine(this->assets());
    ASSERT_TRUE(QFile::rename(assets.executable(), path("engine")));
    const auto store = makeStore(assets);
    record(*store);
    store->verifyEngine();
    ASSERT_TRUE(waitUntil([&] { return !store->engineChecking(); }));
    EXPECT_FALSE(store->engineReady());
    EXPECT_EQ(store->engineMessage(),
              "The bundled voice engine is missing. Reinstall the complete Fennimar Voice app.");
    // On failure the end of the check comes before ready, the reverse of a passed check, and ready
    // is signalled although the engine is not ready.
    EXPECT_EQ(flagOrder, (QStringList{"checking", "checking", "ready", "message"}));
    EXPECT_EQ(store->alert(), std::nullopt);

    ASSERT_TRUE(QFile::rename(path("engine"), assets.executable()));
    store->verifyEngine();
    EXPECT_TRUE(store->engineChecking());
    ASSERT_TRUE(waitUntil([&] { return store->engineReady(); }));
    EXPECT_EQ(store->engineMessage(), "Local engine ready");
}

TEST_F(EngineCheckTest, AStoreDestroyedDuringTheCheckReceivesNothing) {
    // The store is destroyed without waiting, so the check may still be running or its outcome may
    // be waiting in the event loop. The test has no expectations of its own; it passes when
    // settling ends without a crash.
    auto store = makeStore(installEngine(assets()));
    store->verifyEngine();
    store.reset();
    // The outcome arrives for a store that no longer exists: it must be dropped, not applied.
    settle();
}

}  // namespace
