#include "store/update_staging.h"

#include <stdlib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "store/staged_tree.h"
#include "store/update_files.h"

namespace UpdateStaging {

namespace {

[[noreturn]] void fail(const QString& reason) { throw std::runtime_error(reason.toStdString()); }

QString makeStagingFolder(const QString& installRoot) {
    QByteArray pattern = QFile::encodeName(QFileInfo(installRoot).absolutePath() + u'/' +
                                           UpdateFiles::stagingPrefix.toString() + QStringLiteral("XXXXXX"));
    if (!::mkdtemp(pattern.data())) {
        throw std::system_error(errno, std::generic_category(), "Could not create " + pattern.toStdString());
    }
    return QFile::decodeName(pattern);
}

void requireSpace(const QString& staging, qint64 archiveSize, const SystemInfo& system) {
    const std::variant<qint64, QString> free = system.freeSpace(staging);
    if (const QString* reason = std::get_if<QString>(&free)) fail(QStringLiteral("no free space known: ") + *reason);
    // The models inside barely compress, so the tree is about as large as the archive.
    if (double(std::get<qint64>(free)) < 1.2 * double(archiveSize)) {
        fail(QStringLiteral("not enough free space beside the installed tree"));
    }
}

// An argument list, never a shell line. GNU tar strips a leading "/" and refuses "..", ending with status 2.
void extract(const QString& archive, const QString& staging) {
    QProcess tar;
    tar.setProcessChannelMode(QProcess::MergedChannels);
    tar.start(QStringLiteral("tar"), {QStringLiteral("-xzf"), archive, QStringLiteral("-C"), staging,
                                      QStringLiteral("--no-same-owner")});
    if (!tar.waitForFinished(-1)) fail(QStringLiteral("tar could not be run: ") + tar.errorString());
    if (tar.exitStatus() != QProcess::NormalExit || tar.exitCode() != 0) {
        // The first line names the member; later ones only sum up.
        const QString first = QString::fromLocal8Bit(tar.readAll()).trimmed().section(u'\n', 0, 0);
        fail(QStringLiteral("tar could not unpack the archive (status %1): %2").arg(tar.exitCode()).arg(first));
    }
}

}  // namespace

QString unpack(const QString& archive, const AppUpdateInfo& release, const QString& installRoot,
               const SystemInfo& system) {
    const QString staging = makeStagingFolder(installRoot);
    try {
        requireSpace(staging, QFileInfo(archive).size(), system);
        extract(archive, staging);
        StagedTree::check(staging, release);
    } catch (...) {
        QDir(staging).removeRecursively();
        throw;
    }
    return staging;
}

}  // namespace UpdateStaging
