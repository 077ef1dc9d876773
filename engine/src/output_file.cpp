#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

constexpr int kMaxLinkHops = 40;

FileWriteResult failure(FileWriteStatus status) { return {status, errno}; }

// The end of the chain of symbolic links at `path`; a relative target counts from its link's folder.
bool resolve_links(std::string& path) {
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(path, ec))) return true;
        const fs::path target = fs::read_symlink(path, ec);
        if (ec) {
            errno = ec.value();
            return false;
        }
        path = (fs::path(path).parent_path() / target).string();
    }
    errno = ELOOP;
    return false;
}

bool write_all(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// Closes fd; when the result is false, errno holds the reason of the first step that failed.
bool close_after(int fd, bool written) {
    const int reason = errno;
    const bool closed = close(fd) == 0;
    if (!written) errno = reason;
    return written && closed;
}

// The mode a plain create would give; mkstemp makes the file private.
mode_t default_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Opened without blocking, so a FIFO with no reader fails at once (ENXIO), then made blocking so a
// slow reader is waited for.
FileWriteResult write_in_place(const std::string& path, const std::vector<uint8_t>& bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return failure(FileWriteStatus::CANNOT_CREATE);
    const int flags = fcntl(fd, F_GETFL);
    const bool ok = flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 && write_all(fd, bytes);
    return close_after(fd, ok) ? FileWriteResult{} : failure(FileWriteStatus::WRITE_FAILED);
}

FileWriteResult write_beside_and_rename(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::string temp = path + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return failure(FileWriteStatus::CANNOT_CREATE);
    const bool written = close_after(fd, fchmod(fd, default_mode()) == 0 && write_all(fd, bytes));
    if (written && std::rename(temp.c_str(), path.c_str()) == 0) return {};
    const FileWriteResult result = failure(FileWriteStatus::WRITE_FAILED);
    unlink(temp.c_str());
    return result;
}

}  // namespace

FileWriteResult write_output_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::string target = path;
    if (!resolve_links(target)) return failure(FileWriteStatus::CANNOT_CREATE);
    struct stat st;
    if (stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return write_in_place(target, bytes);
    return write_beside_and_rename(target, bytes);
}
