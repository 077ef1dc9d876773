/*
 * Examines an unpacked tree from the outside in: first the only name in the staging folder, then
 * the entries below it recursively, then the two executables and the version data. A fault throws
 * through fail(), so a normal return means that all the checks passed. The executables and the
 * version are looked up after the walk, when it has found no link on their paths. Nothing on disk
 * is changed.
 */
#include "store/staged_tree.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QFile>
#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/bundle_info.h"
#include "store/update_files.h"

namespace StagedTree {

namespace {

[[noreturn]] void fail(const QString& reason) { throw std::runtime_error(reason.toStdString()); }

// A path on bytes, as the file system holds it, and as the messages show it.
struct Entry {
    std::string path;
    // Decoded for messages only. System calls use path, since a name that is not valid UTF-8 might
    // not survive decoding and encoding again.
    QString shown;

    Entry inside(const std::string& name) const {
        return {path + '/' + name, shown + u'/' + QFile::decodeName(QByteArray::fromStdString(name))};
    }
};

// Every name, UTF-8 or not; a folder that cannot be listed to its end refuses the archive.
std::vector<std::string> names(const Entry& folder) {
    DIR* dir = ::opendir(folder.path.c_str());
    if (!dir) fail(QStringLiteral("could not list ") + folder.shown);
    std::vector<std::string> found;
    // readdir returns null both at the end and on failure, and only errno tells them apart, so it
    // is cleared before each call.
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") found.push_back(name);
        errno = 0;
    }
    // Saved before closedir, which may set errno itself.
    const int error = errno;
    ::closedir(dir);
    if (error != 0) fail(QStringLiteral("could not list ") + folder.shown);
    return found;
}

// lstat, so that a link is seen as a link and never followed out of the tree.
mode_t modeOf(const Entry& entry) {
    struct stat info {};
    if (::lstat(entry.path.c_str(), &info) != 0) fail(QStringLiteral("could not inspect ") + entry.shown);
    return info.st_mode;
}

void checkMode(const Entry& entry, mode_t mode) {
    // Symbolic links, sockets, pipes and devices all end here, because the mode comes from lstat.
    if (!S_ISDIR(mode) && !S_ISREG(mode)) {
        fail(QStringLiteral("the archive holds %1, which is neither a folder nor a regular file").arg(entry.shown));
    }
    if (mode & (S_ISUID | S_ISGID)) {
        fail(QStringLiteral("the archive holds %1, which is set-user-ID or set-group-ID").arg(entry.shown));
    }
    // Modes 0666 and 0777 are refused, while 0664 and 0775 pass.
    if (mode & S_IWOTH) fail(QStringLiteral("the archive holds %1, which anyone may write to").arg(entry.shown));
}

void checkFolder(const Entry& folder) {
    for (const std::string& name : names(folder)) {
        const Entry entry = folder.inside(name);
        const mode_t mode = modeOf(entry);
        checkMode(entry, mode);
        // The mode was checked first, so the walk enters real folders only and cannot loop through
        // a link.
        if (S_ISDIR(mode)) checkFolder(entry);
    }
}

void checkExecutable(const QString& tree, const QString& relative) {
    struct stat info {};
    const QByteArray path = QFile::encodeName(tree + u'/' + relative);
    // The owner's execute bit is what counts: 0744 passes and 0655 does not.
    if (::lstat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode) || !(info.st_mode & S_IXUSR)) {
        fail(QStringLiteral("the archive holds no executable ") + relative);
    }
}

void checkRelease(const QString& tree, const AppUpdateInfo& release) {
    const QString resources = tree + QStringLiteral("/share/fennimar-voice");
    const std::optional<QString> version = BundleInfo::text(resources, QStringLiteral("CFBundleShortVersionString"));
    const std::optional<QString> build = BundleInfo::text(resources, QStringLiteral("CFBundleVersion"));
    const std::optional<qint64> number = build ? BundleInfo::decimalInteger(*build) : std::nullopt;
    // An optional without a value is unequal to any value, so a missing version or a build that is
    // not a number fails here too.
    if (version != release.version || number != release.build) {
        fail(QStringLiteral("the archive holds version %1 build %2, not version %3 build %4")
                 .arg(version.value_or(QStringLiteral("?")), build.value_or(QStringLiteral("?")), release.version)
                 .arg(release.build));
    }
}

}  // namespace

void check(const QString& staging, const AppUpdateInfo& release) {
    const QString top = UpdateFiles::treeName.toString();
    const Entry root{QFile::encodeName(staging).toStdString(), staging};
    const std::vector<std::string> found = names(root);
    const Entry tree{root.path + '/' + top.toStdString(), top};
    // The names are compared first; with the folder absent, modeOf would throw its own, less
    // helpful message.
    if (found != std::vector<std::string>{top.toStdString()} || !S_ISDIR(modeOf(tree))) {
        QStringList shown;
        for (const std::string& name : found) shown << QFile::decodeName(QByteArray::fromStdString(name));
        fail(QStringLiteral("the archive must hold the one folder %1, not %2")
                 .arg(top, shown.join(QStringLiteral(", "))));
    }
    // checkFolder looks at what a folder contains, not at the folder itself, so the top one is
    // checked here.
    checkMode(tree, modeOf(tree));
    checkFolder(tree);
    const QString treePath = staging + u'/' + top;
    checkExecutable(treePath, QStringLiteral("bin/fennimar-voice"));
    checkExecutable(treePath, QStringLiteral("libexec/fennimar-voice/tonewright"));
    checkRelease(treePath, release);
}

}  // namespace StagedTree
