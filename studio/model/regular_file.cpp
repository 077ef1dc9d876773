#include "model/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QFile>
#include <cerrno>
#include <string>
#include <system_error>

namespace RegularFile {

namespace {

// The system has no error number for "not a regular file".
class FileTypeCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "file type"; }
    std::string message(int) const override { return "Not a regular file"; }
};

std::error_code typeError(mode_t mode) {
    static const FileTypeCategory category;
    return S_ISDIR(mode) ? std::error_code(EISDIR, std::generic_category()) : std::error_code(1, category);
}

[[noreturn]] void fail(const std::error_code& error, const QString& path) {
    throw std::system_error(error, "Could not open " + path.toStdString());
}

}  // namespace

UniqueFd openForReading(const QString& path) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer; on a regular file the flag changes nothing.
    UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) fail(std::error_code(errno, std::generic_category()), path);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) fail(std::error_code(errno, std::generic_category()), path);
    if (!S_ISREG(info.st_mode)) fail(typeError(info.st_mode), path);
    return fd;
}

}  // namespace RegularFile
