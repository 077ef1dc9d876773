// Library-relative paths read from the workspace, turned into locations for the views.
#pragma once

#include <QString>
#include <optional>

class LocalLibrary;

// Nothing for a path the library refuses (absolute, or climbing out with ".."): views count it as a missing file.
std::optional<QString> libraryFile(const LocalLibrary& library, const QString& relativePath);
// The location, when a file exists there.
std::optional<QString> existingLibraryFile(const LocalLibrary& library, const QString& relativePath);
