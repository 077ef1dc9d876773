#include "store/tree_removal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <string>
#include <vector>

namespace TreeRemoval {

namespace {

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::vector<std::string> namesIn(int folder) {
    std::vector<std::string> names;
    const int listing = ::dup(folder);
    DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!dir) {
        if (listing >= 0) ::close(listing);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

// Empties the open folder, which the user may read, write and search, and answers it open anew, or -1 when the way
// back up is lost. Names are taken relative to their folder, so a tree deeper than the longest path the system takes
// goes too; and only the folder at hand stays open on the way down, its ".." leading back.
int empty(int folder) {
    for (const std::string& name : namesIn(folder)) {
        struct stat info {};
        if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISDIR(info.st_mode)) {
            ::unlinkat(folder, name.c_str(), 0);
            continue;
        }
        ::fchmodat(folder, name.c_str(), S_IRWXU, 0);
        const int child = ::openat(folder, name.c_str(), folderFlags);
        if (child < 0) continue;
        ::close(folder);
        const int emptied = empty(child);
        if (emptied < 0) return -1;
        folder = ::openat(emptied, "..", folderFlags);
        ::close(emptied);
        if (folder < 0) return -1;
        ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
    }
    return folder;
}

}  // namespace

void remove(const QString& path) {
    const QByteArray bytes = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(bytes.constData(), &info) != 0) return;
    if (!S_ISDIR(info.st_mode)) {
        ::unlink(bytes.constData());
        return;
    }
    ::chmod(bytes.constData(), S_IRWXU);
    const int folder = ::open(bytes.constData(), folderFlags);
    if (folder < 0) return;
    const int emptied = empty(folder);
    if (emptied >= 0) ::close(emptied);
    ::rmdir(bytes.constData());
}

}  // namespace TreeRemoval
