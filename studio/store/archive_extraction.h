// Unpacking a listed release archive into the staging folder.
#pragma once

#include <QString>

#include "store/archive_listing.h"

namespace ArchiveExtraction {

// Unpacks with GNU tar, taking neither the stored owners nor the stored modes beyond the user's umask (so no
// set-user-ID bit), and stops tar once it has read more than the listed members and their headers can fill: an
// archive that changed since its listing cannot fill the disk. Throws std::runtime_error with the reason.
void extract(const QString& archive, const QString& staging, const ArchiveListing::Summary& listed);

}  // namespace ArchiveExtraction
