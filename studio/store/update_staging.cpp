/*
 * Takes an archive to a checked tree in a fresh folder beside the installation. The listing comes
 * first, because both the space check and the extraction work from its figures; the tree is
 * checked last, once it lies on disk. Every step reports failure by throwing, and unpack then
 * removes the folder before passing the exception on.
 */
#include "store/update_staging.h"

#include <stdlib.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "store/archive_extraction.h"
#include "store/archive_listing.h"
#include "store/staged_tree.h"
#include "store/tree_removal.h"
#include "store/update_files.h"

namespace UpdateStaging {

namespace {

[[noreturn]] void fail(const QString& reason) { throw std::runtime_error(reason.toStdString()); }

constexpr qint64 fileBlock = 4096;

QString makeStagingFolder(const QString& installRoot) {
    // For /opt/app the pattern starts with /opt/.fennimar-voice-update-, the prefix by which the
    // clean-up finds abandoned folders.
    QByteArray pattern = QFile::encodeName(QFileInfo(installRoot).absolutePath() + u'/' +
                                           UpdateFiles::stagingPrefix.toString() + QStringLiteral("XXXXXX"));
    if (!::mkdtemp(pattern.data())) {
        throw std::system_error(errno, std::generic_category(), "Could not create " + pattern.toStdString());
    }
    return QFile::decodeName(pattern);
}

// The listed sizes, each file taking at least a block, with a fifth more to spare.
void requireSpace(const QString& staging, const ArchiveListing::Summary& listed, const SystemInfo& system) {
    const std::variant<qint64, QString> free = system.freeSpace(staging);
    // An unknown amount of free space counts as a failure, not as enough.
    if (const QString* reason = std::get_if<QString>(&free)) fail(QStringLiteral("no free space known: ") + *reason);
    // Ten members of 1000000 bytes in total need 1.2 * (1000000 + 40960) = 1249152 bytes.
    const double needed = 1.2 * double(listed.bytes + listed.members * fileBlock);
    if (double(std::get<qint64>(free)) < needed) {
        fail(QStringLiteral("not enough free space beside the installed tree"));
    }
}

}  // namespace

QString unpack(const QString& archive, const AppUpdateInfo& release, const QString& installRoot,
               const SystemInfo& system) {
    const QString staging = makeStagingFolder(installRoot);
    // The folder exists from here on, so any exception has to remove it; the bare throw keeps the
    // exception's type and text.
    try {
        const ArchiveListing::Summary listed = ArchiveListing::read(archive);
        requireSpace(staging, listed, system);
        ArchiveExtraction::extract(archive, staging, listed);
        StagedTree::check(staging, release);
    } catch (...) {
        TreeRemoval::remove(staging);
        throw;
    }
    return staging;
}

}  // namespace UpdateStaging
