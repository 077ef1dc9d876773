/*
 * Finds the tree the process runs from and tests, by file type, ownership and write permission and
 * without changing anything, whether a tree can be swapped.
 */
#include "store/install_root.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace InstallRoot {

QString running() {
    const QFileInfo executable(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
    // For /opt/app/bin/studio the absolute path is /opt/app/bin, and the result is /opt/app.
    return QDir::cleanPath(executable.absolutePath() + QStringLiteral("/.."));
}

bool updatable(const QString& root) {
    const QByteArray native = QFile::encodeName(root);
    const QByteArray parent = QFile::encodeName(QFileInfo(root).absolutePath());
    const QByteArray info = QFile::encodeName(root + QStringLiteral("/share/fennimar-voice/Info.json"));
    struct stat tree {};
    struct stat file {};
    // lstat does not follow a final link, so a root that is itself a symbolic link fails S_ISDIR.
    return ::lstat(native.constData(), &tree) == 0 && S_ISDIR(tree.st_mode) && tree.st_uid == ::geteuid() &&
           ::lstat(info.constData(), &file) == 0 && S_ISREG(file.st_mode) && ::access(native.constData(), W_OK) == 0 &&
           ::access(parent.constData(), W_OK) == 0;
}

}  // namespace InstallRoot
