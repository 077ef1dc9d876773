// The environment every store and view test runs in: an offscreen application, HOME, the XDG folders and a private
// runtime folder inside a temporary folder, an update feed nobody serves, a temporary library and an installed tree,
// and the fakes.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "bridge/engine_assets.h"
#include "model/local_library.h"
#include "model/workspace.h"
#include "store/studio_store.h"
#include "store_fakes.h"

// The update feed of every test that serves none: a loopback port where nobody listens.
inline constexpr char closedUpdateUrl[] = "http://127.0.0.1:9/update.json";

// Once per process, before the application object: HOME, the XDG folders and a private 0700 runtime folder inside a
// temporary folder, the offscreen platform, the en_US locale and the unserved update feed.
void prepareStudioTestEnvironment();
// Once per process, before the first store: prepares the environment and creates the QGuiApplication, unless an
// application object exists already.
void ensureStudioTestApplication();

// Runs the event loop until done() holds or the time-out passes; answers done().
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000);
// Runs the event loop for that long.
void runEventLoop(int ms);

// One project "Narration" with a segment per text, named "Part 1", "Part 2", ...; the first one is selected.
Workspace narrationWorkspace(const QStringList& texts);

class StoreFixture : public ::testing::Test {
protected:
    StoreFixture();
    ~StoreFixture() override;

    // The bridge's stand-in engine follows these commands in every run until the fixture ends; see its
    // fake_engine.cpp. linkEngine (engine_install.h) installs it.
    static void script(const QString& commands);

    // The library folder; LocalLibrary creates it.
    QString libraryRoot() const { return temp_.path() + QStringLiteral("/Library"); }
    QString workspaceFile() const { return libraryRoot() + QStringLiteral("/workspace.json"); }
    QString backupFile() const { return libraryRoot() + QStringLiteral("/Backups/previous-workspace.json"); }
    // The installed tree's share folder, with its preference file beside the tree.
    QString resources() const { return temp_.path() + QStringLiteral("/tree/share/fennimar-voice"); }
    QString path(const QString& name) const { return temp_.path() + u'/' + name; }

    LocalLibrary library() const { return LocalLibrary(libraryRoot()); }
    // "Jobs/<ID>/take.wav" of the library, written as a second of silence with its folder.
    QString silentTake(const QUuid& id) const;
    EngineAssets assets() const;
    std::unique_ptr<StudioStore> makeStore() const { return makeStore(fakes.platform(), assets()); }
    std::unique_ptr<StudioStore> makeStore(StudioPlatform platform) const {
        return makeStore(std::move(platform), assets());
    }
    std::unique_ptr<StudioStore> makeStore(StudioPlatform platform, EngineAssets engine) const;
    // Waits for the writes of every store that makeStore made and that still stands.
    void waitForSaves() const;

    void writeWorkspace(const Workspace& workspace) const { library().save(workspace); }
    void writeWorkspaceBytes(const QByteArray& bytes) const;
    QByteArray workspaceBytes() const;
    // The file once the stores' writes have ended.
    Workspace storedWorkspace() const;

    FakePlatform fakes;

private:
    QTemporaryDir temp_;
    mutable std::vector<QPointer<StudioStore>> stores_;
};
