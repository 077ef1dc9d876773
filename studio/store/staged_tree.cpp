#include "store/staged_tree.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <stdexcept>

#include "store/bundle_info.h"
#include "store/update_files.h"

namespace StagedTree {

namespace {

[[noreturn]] void fail(const QString& reason) { throw std::runtime_error(reason.toStdString()); }

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// lstat, so that a link is seen as a link and never followed out of the tree.
mode_t modeOf(const QString& path, const QString& shown) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) fail(QStringLiteral("could not inspect ") + shown);
    return info.st_mode;
}

void checkFolder(const QString& folder, const QString& shown) {
    for (const QString& name : entries(folder)) {
        const QString path = folder + u'/' + name, inner = shown + u'/' + name;
        const mode_t mode = modeOf(path, inner);
        if (S_ISDIR(mode)) {
            checkFolder(path, inner);
        } else if (!S_ISREG(mode)) {
            fail(QStringLiteral("the archive holds %1, which is neither a folder nor a regular file").arg(inner));
        }
    }
}

void checkExecutable(const QString& tree, const QString& relative) {
    struct stat info {};
    const QByteArray path = QFile::encodeName(tree + u'/' + relative);
    if (::lstat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode) || !(info.st_mode & S_IXUSR)) {
        fail(QStringLiteral("the archive holds no executable ") + relative);
    }
}

void checkRelease(const QString& tree, const AppUpdateInfo& release) {
    const QString resources = tree + QStringLiteral("/share/fennimar-voice");
    const std::optional<QString> version = BundleInfo::text(resources, QStringLiteral("CFBundleShortVersionString"));
    const std::optional<QString> build = BundleInfo::text(resources, QStringLiteral("CFBundleVersion"));
    const std::optional<qint64> number = build ? BundleInfo::decimalInteger(*build) : std::nullopt;
    if (version != release.version || number != release.build) {
        fail(QStringLiteral("the archive holds version %1 build %2, not version %3 build %4")
                 .arg(version.value_or(QStringLiteral("?")), build.value_or(QStringLiteral("?")), release.version)
                 .arg(release.build));
    }
}

}  // namespace

void check(const QString& staging, const AppUpdateInfo& release) {
    const QString top = UpdateFiles::treeName.toString();
    const QStringList found = entries(staging);
    if (found != QStringList{top} || !S_ISDIR(modeOf(staging + u'/' + top, top))) {
        fail(QStringLiteral("the archive must hold the one folder %1, not %2").arg(top, found.join(QStringLiteral(", "))));
    }
    const QString tree = staging + u'/' + top;
    checkFolder(tree, top);
    checkExecutable(tree, QStringLiteral("bin/fennimar-voice"));
    checkExecutable(tree, QStringLiteral("libexec/fennimar-voice/tonewright"));
    checkRelease(tree, release);
}

}  // namespace StagedTree
