/*
 * Bytes go to a hidden, randomly named sibling of the target, and commit moves it into place. The
 * constructor leaves an open descriptor and a temporary name; the writing methods use the first,
 * and the destructor releases whatever of the two is still held. Commit therefore gives up the
 * descriptor and then the name, and no write may follow it.
 */
#include "audio/destination_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <string>
#include <system_error>

#include "model/regular_file.h"

namespace {

// The default argument reads errno at the call, before building the message could change it.
[[noreturn]] void fail(const char* action, const QString& path, int error = errno) {
    throw std::system_error(error, std::generic_category(), std::string(action) + " " + path.toStdString());
}

int openTemporary(const QString& path, QByteArray& name, mode_t mode) {
    const QFileInfo target(path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString suffix = QString::number(QRandomGenerator::global()->generate64(), 36);
        name = QFile::encodeName(target.absolutePath() + "/." + target.fileName() + "." + suffix);
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        // Only a name already in use earns another suffix; other errors end the search at once.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

DestinationFile::DestinationFile(QString path, Access access) : path_(std::move(path)) {
    fd_ = openTemporary(path_, temporary_, access == Access::OwnerOnly ? 0600 : 0666);
    if (fd_ < 0) fail("Could not create a temporary file for", path_);
}

DestinationFile::~DestinationFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temporary_.isEmpty()) ::unlink(temporary_.constData());
}

void DestinationFile::append(const char* bytes, std::size_t size) {
    while (size > 0) {
        // A write may take fewer bytes than asked: if 6 of 10 go out, the pointer moves on by 6
        // and the loop writes the other 4.
        const ssize_t n = ::write(fd_, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail("Could not write", path_);
        bytes += n;
        size -= std::size_t(n);
    }
}

void DestinationFile::overwrite(std::size_t offset, const char* bytes, std::size_t size) {
    while (size > 0) {
        // pwrite leaves the descriptor's own position alone, so a later append still continues at
        // the end.
        const ssize_t n = ::pwrite(fd_, bytes, size, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail("Could not write", path_);
        bytes += n;
        offset += std::size_t(n);
        size -= std::size_t(n);
    }
}

void DestinationFile::appendFileContents(const QString& source) {
    const UniqueFd in = RegularFile::openForReading(source);
    char block[65536];
    for (;;) {
        const ssize_t n = ::read(in.get(), block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail("Could not read", source);
        if (n == 0) return;
        append(block, std::size_t(n));
    }
}

void DestinationFile::commit() {
    // Data must reach the disk before the rename, or a crash could leave the final name on
    // incomplete contents.
    if (::fsync(fd_) != 0) fail("Could not write", path_);
    const int fd = fd_;
    // Forgotten before closing, because the number may be reused at once and the destructor must
    // not close it again, even when close reports an error.
    fd_ = -1;
    if (::close(fd) != 0) fail("Could not write", path_);
    if (::rename(temporary_.constData(), QFile::encodeName(path_).constData()) != 0) fail("Could not replace", path_);
    // After a failed rename the name is still set, so the destructor removes the temporary file.
    temporary_.clear();
}

void DestinationFile::copy(const QString& from, const QString& to) {
    DestinationFile destination(to);
    destination.appendFileContents(from);
    destination.commit();
}
