// What a release archive says it holds, read from tar's own listing before anything is unpacked.
#pragma once

#include <QString>

namespace ArchiveListing {

// More than any release needs: an archive that unpacks to more is refused.
inline constexpr qint64 unpackedLimit = qint64(8) << 30;

struct Summary {
    // The members' sizes, added up.
    qint64 bytes = 0;
    qint64 members = 0;
};

// Lists the archive. Throws std::runtime_error when tar cannot list it, when its members add up to more than
// unpackedLimit, and when a file or folder is stored set-user-ID, set-group-ID or writable by others.
Summary read(const QString& archive);

}  // namespace ArchiveListing
