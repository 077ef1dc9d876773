// Files that are not regular files, made in the fixture folder for tests of paths that name them.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string>

#include "test_models/fixture_files.h"

namespace non_regular_files {

// A copy of the memory device /dev/<name> (null is minor 3, full 7) in the fixture folder; empty when
// none can be made and opened here.
inline std::string device_copy(const std::string& name, unsigned minor) {
    const std::string path = (test_models::fixture_dir() / name).string();
    unlink(path.c_str());
    if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0) {
        const int fd = open(path.c_str(), O_WRONLY);
        if (fd >= 0) return close(fd), path;
        unlink(path.c_str());
    }
    // Whoever may not make nodes cannot replace the real device either, so a faulty writer harms nothing.
    return geteuid() != 0 ? "/dev/" + name : std::string();
}

// A FIFO nobody has open: a blocking open of either end would wait for ever.
inline std::string fifo() {
    const std::string path = (test_models::fixture_dir() / "pipe.wav").string();
    struct stat st;
    if (stat(path.c_str(), &st) != 0) mkfifo(path.c_str(), 0600);
    return path;
}

}  // namespace non_regular_files
