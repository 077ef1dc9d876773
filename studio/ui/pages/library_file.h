// Files the workspace names by library-relative paths, as the pages see them: a path the library refuses (absolute,
// or climbing out with "..") names no file, so it counts as missing and never throws into a page.
#pragma once

#include <QString>
#include <optional>

class LocalLibrary;

namespace LibraryFile {

// The file's location, or nothing for a refused path.
std::optional<QString> location(const LocalLibrary& library, const QString& relativePath);
// Something exists at the location.
bool exists(const std::optional<QString>& location);

}  // namespace LibraryFile
