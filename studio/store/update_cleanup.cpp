/*
 * Sweeps two places in turn: the updates folder, judged by name and version, then the parent of
 * the installed tree, judged by name and age. Results of the removals are not looked at, so one
 * stubborn entry does not stop the rest.
 */
#include "store/update_cleanup.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "store/release_version.h"
#include "store/tree_removal.h"
#include "store/update_files.h"

namespace UpdateCleanup {

namespace {

constexpr qint64 stagingAgeSeconds = 3600;

bool outdatedArchive(const QString& name, const QString& currentVersion) {
    const std::optional<QString> version = UpdateFiles::archiveVersion(name);
    return version && ReleaseVersion::compare(*version, currentVersion) <= 0;
}

void cleanUpdatesFolder(const QString& folder, const QString& currentVersion) {
    const QDir dir(folder);
    for (const QFileInfo& entry : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString name = entry.fileName();
        // isDir follows links, so the link test keeps the removal out of a folder that a link
        // merely points to.
        if (entry.isDir() && !entry.isSymLink() && name.startsWith(UpdateFiles::helperPrefix)) {
            QDir(entry.filePath()).removeRecursively();
        } else if (name.endsWith(UpdateFiles::partSuffix) || outdatedArchive(name, currentVersion)) {
            QFile::remove(entry.filePath());
        }
    }
}

void cleanBesideTree(const QString& installRoot) {
    const QFileInfo root(installRoot);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QStringList pattern{UpdateFiles::stagingPrefix.toString() + u'*'};
    for (const QFileInfo& entry : root.absoluteDir().entryInfoList(pattern, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks)) {
        // A modification time in the future gives a negative age, so that folder stays.
        if (entry.lastModified().secsTo(now) >= stagingAgeSeconds) {
            TreeRemoval::remove(entry.filePath());
        }
    }
}

}  // namespace

void removeLeftovers(const QString& updatesFolder, const QString& installRoot, const QString& currentVersion) {
    cleanUpdatesFolder(updatesFolder, currentVersion);
    cleanBesideTree(installRoot);
}

}  // namespace UpdateCleanup
