/*
 * Opens a path for reading and accepts it only if it is a regular file, handing back a descriptor
 * or a stdio stream built on one. The type is checked on the open descriptor, so the file examined
 * is the file returned. Failures go through refuse, which fills the optional reason.
 */
#include "tensor/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tensor {

namespace {

// Returns -1 so that a caller can report and fail in one statement. An error of 0 leaves out the
// system's text.
int refuse(std::string* reason, const char* what, int error) {
    if (reason) *reason = error ? std::string(what) + ": " + std::strerror(error) : what;
    return -1;
}

}  // namespace

int open_regular_file(const char* path, std::string* reason) {
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang before its type could be
    // checked. The flag is cleared again once the file proves regular.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return refuse(reason, "cannot open", errno);
    struct stat st {};
    const char* problem = nullptr;
    // Keeps errno from the failed call, since close may overwrite it before the reason is built.
    int error = 0;
    if (fstat(fd, &st) != 0) {
        problem = "cannot stat";
        error = errno;
    } else if (!S_ISREG(st.st_mode)) {
        problem = "not a regular file";
    } else if (const int flags = fcntl(fd, F_GETFL); flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        problem = "cannot make the file blocking";
        error = errno;
    }
    if (!problem) return fd;
    ::close(fd);
    return refuse(reason, problem, error);
}

std::FILE* fopen_regular_file(const char* path, std::string* reason) {
    const int fd = open_regular_file(path, reason);
    if (fd < 0) return nullptr;
    // On success the stream owns fd, and fclose closes it.
    std::FILE* f = fdopen(fd, "rb");
    if (!f) {
        refuse(reason, "cannot open", errno);
        ::close(fd);
    }
    return f;
}

}  // namespace tensor
