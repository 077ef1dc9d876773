/*
 * Builds the paths and names of the update files and takes archive names apart again, so that the
 * code that writes them and the clean-up that looks for them agree.
 */
#include "store/update_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <string>
#include <system_error>

#include "model/private_files.h"
#include "model/unique_fd.h"

namespace UpdateFiles {

namespace {

constexpr QStringView archivePrefix = u"Fennimar-Voice-";
constexpr QStringView archiveSuffix = u".tar.gz";

}  // namespace

QString folder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/fennimar-voice/Updates");
}

// Version 1.2/3 gives Fennimar-Voice-1.2_3.tar.gz.
QString archiveName(const QString& version) {
    return archivePrefix.toString() + QString(version).replace(u'/', u'_') + archiveSuffix.toString();
}

std::optional<QString> archiveVersion(const QString& fileName) {
    if (!fileName.startsWith(archivePrefix) || !fileName.endsWith(archiveSuffix)) return std::nullopt;
    // Fennimar-Voice-1.2.0.tar.gz has 27 characters; less 15 for the prefix and 7 for the suffix,
    // 5 remain. The two cannot overlap, so the length is never negative.
    return fileName.mid(archivePrefix.size(), fileName.size() - archivePrefix.size() - archiveSuffix.size());
}

QString logFile(const QString& folder) { return folder + QStringLiteral("/updater.log"); }

void appendLog(const QString& folder, const QString& line) {
    PrivateFiles::makeFolders(folder);
    const QString path = logFile(folder);
    // O_APPEND puts each line after whatever the helper script has added meanwhile, and O_NOFOLLOW
    // makes the open fail when the log is a symbolic link.
    const UniqueFd fd(::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                             0600));
    const QByteArray bytes = line.toUtf8() + '\n';
    if (fd.get() < 0 || ::write(fd.get(), bytes.constData(), size_t(bytes.size())) != bytes.size()) {
        throw std::system_error(errno, std::generic_category(), "Could not write " + path.toStdString());
    }
}

}  // namespace UpdateFiles
