#include "store/tree_removal.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <string>
#include <vector>

namespace TreeRemoval {

namespace {

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

void removeTree(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return;
    if (!S_ISDIR(info.st_mode)) {
        ::unlink(path.c_str());
        return;
    }
    ::chmod(path.c_str(), S_IRWXU);
    for (const std::string& name : namesIn(path)) removeTree(path + '/' + name);
    ::rmdir(path.c_str());
}

}  // namespace

void remove(const QString& path) { removeTree(QFile::encodeName(path).toStdString()); }

}  // namespace TreeRemoval
