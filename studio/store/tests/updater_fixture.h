// The update checker's tests: a store whose installed tree is version 1.1.0 build 3, a loopback server as its
// feed, and an empty updates folder.
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

#include "loopback_server.h"
#include "store_fixture.h"

class UpdaterFixture : public StoreFixture {
protected:
    UpdaterFixture();
    ~UpdaterFixture() override;

    AppUpdater& updater() { return store->updater(); }
    // The feed answers with this body and status.
    void serveFeed(const QByteArray& body, int status = 200);
    static QByteArray feed(const QString& version, qint64 build);
    // A release whose archive the server serves at /archive with the archive's digest and size.
    AppUpdateInfo release(const QByteArray& archive, const QString& version = QStringLiteral("1.2.0"));
    // Runs the event loop until the check has ended.
    bool checkEnded();

    static QString updatesFolder();
    QStringList updatesFiles() const;

    LoopbackServer server;
    std::unique_ptr<StudioStore> store;
};

QString sha256Hex(const QByteArray& bytes);
// The permission bits, or -1 when the path does not exist.
int modeOf(const QString& path);
