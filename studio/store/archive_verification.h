// Whether a downloaded archive is the release the feed describes: its size and its SHA-256 digest. Runs off the main
// thread, as hashing gigabytes takes seconds.
#pragma once

#include <QString>
#include <optional>

#include "store/app_update_info.h"

namespace ArchiveVerification {

inline const QString mismatchText = QStringLiteral("Checksum verification failed. The download may be corrupted.");

// The size equals the feed's when it names one, and the digest equals the feed's in lower case; a feed without a
// digest, or with an empty one, never matches. Throws std::system_error when the file cannot be read.
bool matches(const QString& path, const AppUpdateInfo& release);
// Renames a matching download to destination, replacing an earlier copy; deletes one that does not match. Nothing
// when the archive is in place, else the failure's text.
std::optional<QString> accept(const QString& download, const AppUpdateInfo& release, const QString& destination);

}  // namespace ArchiveVerification
