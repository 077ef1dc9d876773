// A file that appears under its name only once it is complete: it is written as a temporary file beside the
// destination and renamed over it on commit, so a failed operation never leaves a partial file under the name
// the user chose, and an existing file stays as it was until the new one is whole.
// File-system failures throw std::system_error carrying the path and the system's reason.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>

class DestinationFile {
public:
    // Shared files get the usual mode (0666 less the umask); owner-only files are 0600 from the start.
    enum class Access { Shared, OwnerOnly };

    explicit DestinationFile(QString path, Access access = Access::Shared);
    ~DestinationFile();
    DestinationFile(const DestinationFile&) = delete;
    DestinationFile& operator=(const DestinationFile&) = delete;

    const QString& path() const { return path_; }
    // The open temporary file, for writers that take a descriptor; it stays owned by this object.
    int descriptor() const { return fd_; }

    void append(const char* bytes, std::size_t size);
    void appendFileContents(const QString& source);
    // Writes over bytes already appended, from offset on; the file keeps its length.
    void overwrite(std::size_t offset, const char* bytes, std::size_t size);
    // Flushes, closes and renames the temporary file over the destination.
    void commit();

    // The studio's "nothing to do" step: the source copied byte for byte to the destination.
    static void copy(const QString& from, const QString& to);

private:
    QString path_;
    QByteArray temporary_;
    int fd_ = -1;
};
