/*
 * Points the updater at a loopback server through an environment variable, builds the store, and
 * prepares feeds and archives for that server to answer with. A test registers a body with
 * serveFeed, starts a check on the updater and lets checkEnded spin the event loop until the
 * status leaves Checking.
 */
#include "updater_fixture.h"

#include <sys/stat.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "store/update_files.h"

QString sha256Hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

int modeOf(const QString& path) {
    // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits.
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

UpdaterFixture::UpdaterFixture() {
    QDir(updatesFolder()).removeRecursively();
    // UpdateUrl::feed reads the variable on every call, so it has to stay set while the test runs.
    qputenv("FENNIMAR_UPDATE_URL", server.url("/update.json").toEncoded());
    store = makeStore();
}

// Sets another address instead of unsetting the variable, because UpdateUrl::feed falls back to
// the built-in feed without one.
UpdaterFixture::~UpdaterFixture() { qputenv("FENNIMAR_UPDATE_URL", closedUpdateUrl); }

void UpdaterFixture::serveFeed(const QByteArray& body, int status) {
    server.serve("/update.json", {.status = status, .body = body});
}

QByteArray UpdaterFixture::feed(const QString& version, qint64 build) {
    const AppUpdateInfo info{.version = version, .build = build, .dmgUrl = "https://example.invalid/a.tar.gz"};
    return QJsonDocument(info.toJson()).toJson();
}

AppUpdateInfo UpdaterFixture::release(const QByteArray& archive, const QString& version) {
    server.serve("/archive", {.body = archive});
    return AppUpdateInfo{.version = version,
                         .build = 7,
                         .dmgUrl = server.url("/archive").toString(),
                         .dmgSize = archive.size(),
                         .sha256 = sha256Hex(archive)};
}

bool UpdaterFixture::checkEnded() {
    return waitUntil([&] { return !updater().status().is<UpdateStatus::Checking>(); });
}

QString UpdaterFixture::updatesFolder() { return UpdateFiles::folder(); }

QStringList UpdaterFixture::updatesFiles() const {
    return QDir(updatesFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}
