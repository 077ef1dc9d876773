/*
 * Wraps POSIX file calls so that a failure becomes an exception and a file is replaced in one
 * step. A write goes to a temporary file in the target's folder, is flushed and closed, and only
 * then renamed over the target; flushing the folder comes last. Until the rename, the old file
 * stays whole.
 */
#include "model/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <string>
#include <system_error>

#include "model/regular_file.h"
#include "model/unique_fd.h"

namespace PrivateFiles {

namespace {

// The default argument reads errno at the call, so nothing that may change errno should come
// between the failed call and this one.
[[noreturn]] void fail(const char* action, const QString& path, int error = errno) {
    throw std::system_error(error, std::generic_category(), std::string(action) + " " + path.toStdString());
}

void makeFolder(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    // stat follows links, so a link to a folder counts as a folder.
    if (::stat(native.constData(), &info) == 0) {
        if (!S_ISDIR(info.st_mode)) fail("Could not create the folder", path, ENOTDIR);
        return;
    }
    if (::mkdir(native.constData(), 0700) != 0) fail("Could not create the folder", path);
    // The umask may have taken bits away; it never adds any.
    if (::chmod(native.constData(), 0700) != 0) fail("Could not protect the folder", path);
}

void writeAll(int fd, const QByteArray& bytes, const QString& path) {
    qsizetype done = 0;
    // write may take fewer bytes than asked: if 4 of 10 go out, the next round sends 6 from offset
    // 4.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail("Could not write", path);
        done += n;
    }
}

// A rename changes the folder's entries, which flushing the file alone does not put on disk.
void syncFolder(const QString& folder) {
    const UniqueFd fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0 || ::fsync(fd.get()) != 0) fail("Could not flush the folder", folder);
}

}  // namespace

void makeFolders(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // For "/home/a/lib" the loop makes "/home" and "/home/a", parents first; the full path follows
    // after it.
    for (qsizetype slash = absolute.indexOf(u'/', 1); slash > 0; slash = absolute.indexOf(u'/', slash + 1)) {
        makeFolder(absolute.left(slash));
    }
    makeFolder(absolute);
}

// lstat does not follow links, so a dangling link exists too.
bool exists(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

QByteArray read(const QString& path) {
    const UniqueFd fd = RegularFile::openForReading(path);
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail("Could not read", path);
        if (n == 0) return bytes;
        bytes.append(buffer, n);
    }
}

void writeAtomically(const QString& path, const QByteArray& bytes) {
    const QFileInfo target(path);
    // Rename cannot cross file systems, hence the same folder. LibraryLeftovers searches for this
    // form of name, so change both together.
    QByteArray temporary = QFile::encodeName(target.absolutePath() + "/." + target.fileName() + ".XXXXXX");
    // mkostemp creates the file with mode 0600 (less the umask), so it is never readable by others.
    UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0) fail("Could not create a temporary file for", path);
    try {
        if (::fchmod(fd.get(), 0600) != 0) fail("Could not protect", path);
        writeAll(fd.get(), bytes, path);
        if (::fsync(fd.get()) != 0) fail("Could not flush", path);
        // Closing before the rename lets a late write error still leave the target untouched.
        if (::close(fd.release()) != 0) fail("Could not write", path);
        if (::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) fail("Could not replace", path);
    } catch (...) {
        ::unlink(temporary.constData());
        throw;
    }
    // If this throws, the new file is already in place.
    syncFolder(target.absolutePath());
}

}  // namespace PrivateFiles
