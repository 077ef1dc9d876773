/*
 * Builds projects and takes with files behind them, starts a store on a given workspace and reads
 * the Trash folder back from disk. Tests place the takes in a workspace, pass it to storeOn, edit,
 * and then compare trashed() with the files they expect to be gone.
 */
#include "editing_fixture.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>

VoiceProject EditingFixture::projectWith(const QString& name, int segments) const {
    // The empty list replaces the segment a default project starts with, so that only the numbered
    // ones are present.
    VoiceProject project{.name = name, .modified = earlier(), .segments = {}};
    for (int i = 1; i <= segments; ++i) project.segments.push_back(Segment{.name = QStringLiteral("s%1").arg(i)});
    return project;
}

AudioTake EditingFixture::takeWithFile(int age) const {
    AudioTake take{.created = fakes.now->addSecs(-age), .text = QStringLiteral("take text")};
    // The path is built from the id the take was just given, so no two takes share a file.
    take.path = QStringLiteral("Jobs/%1/take.wav").arg(take.id.toString(QUuid::WithoutBraces).toUpper());
    const QString file = fileOf(take);
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly) && out.write("RIFF") == 4);
    return take;
}

namespace {

QString trashFolder() { return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash"; }

}  // namespace

std::set<QString> EditingFixture::trashed() const {
    const QString trash = trashFolder();
    std::set<QString> paths;
    // Each trashed item has two parts: info/<name>.trashinfo, whose Path= line holds the
    // percent-encoded original location, and the item itself at files/<name>. A record without its
    // item fails the test.
    for (const QString& name : QDir(trash + "/info").entryList({"*.trashinfo"}, QDir::Files, QDir::Name)) {
        QFile info(trash + "/info/" + name);
        EXPECT_TRUE(info.open(QIODevice::ReadOnly));
        for (const QByteArray& line : info.readAll().split('\n')) {
            if (line.startsWith("Path=")) paths.insert(QUrl::fromPercentEncoding(line.mid(5)));
        }
        EXPECT_TRUE(QFile::exists(trash + "/files/" + name.chopped(QStringLiteral(".trashinfo").size())))
            << name.toStdString();
    }
    return paths;
}

void EditingFixture::emptyTrash() const { QDir(trashFolder()).removeRecursively(); }

std::unique_ptr<StudioStore> EditingFixture::storeOn(const Workspace& workspace, bool readOnly) const {
    // Either a folder from an earlier read-only call or a plain file may stand at the backup's
    // path. removeRecursively clears the first and QFile::remove the second, so both are needed
    // before the folder is put there again.
    QDir(backupFile()).removeRecursively();
    writeWorkspace(workspace);
    QFile::remove(backupFile());
    if (readOnly) QDir().mkpath(backupFile());
    auto store = makeStore();
    EXPECT_EQ(store->readOnly(), readOnly) << store->alert().value_or("").toStdString();
    return store;
}
