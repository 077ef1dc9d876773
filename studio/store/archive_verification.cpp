/*
 * Compares a file with the feed's size and digest and moves it into place only on a match. accept
 * runs matches and the rename inside failureOf, so an error from either comes back as text, while
 * a plain mismatch is told apart by the match flag. Only a mismatch deletes the download; after an
 * error it stays where it was.
 */
#include "store/archive_verification.h"

#include <stdio.h>
#include <sys/stat.h>

#include <QFile>
#include <cerrno>
#include <system_error>

#include "bridge/file_digest.h"
#include "store/failure.h"

namespace ArchiveVerification {

bool matches(const QString& path, const AppUpdateInfo& release) {
    if (!release.sha256 || release.sha256->isEmpty()) return false;
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        throw std::system_error(errno, std::generic_category(), "Could not open " + path.toStdString());
    }
    // A differing size settles the answer without hashing the file.
    if (release.dmgSize && info.st_size != *release.dmgSize) return false;
    return FileDigest::sha256(path) == release.sha256->toLower();
}

std::optional<QString> accept(const QString& download, const AppUpdateInfo& release, const QString& destination) {
    bool match = false;
    std::optional<QString> failure = failureOf([&] {
        match = matches(download, release);
        if (!match) return;
        // rename cannot cross file systems, so both paths must lie on the same one.
        if (::rename(QFile::encodeName(download).constData(), QFile::encodeName(destination).constData()) != 0) {
            throw std::system_error(errno, std::generic_category(), "Could not move " + download.toStdString());
        }
    });
    if (failure) return QStringLiteral("Failed to save update: ") + *failure;
    if (match) return std::nullopt;
    QFile::remove(download);
    return mismatchText;
}

}  // namespace ArchiveVerification
