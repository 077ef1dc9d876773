// Files that the workspace names by library-relative paths, found only inside the library: a stored path that is
// absolute or climbs with ".." names no file.
#pragma once

#include <QString>
#include <optional>

#include "model/local_library.h"

namespace LibraryFiles {

// The location of the stored path; nothing when it leads out of the library.
std::optional<QString> location(const LocalLibrary& library, const QString& path);
// The location when a regular file is there. An empty or "." path names the library folder itself, which is
// never a file of its own.
std::optional<QString> existingFile(const LocalLibrary& library, const QString& path);

}  // namespace LibraryFiles
