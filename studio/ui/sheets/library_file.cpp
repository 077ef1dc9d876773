/*
 * Turns the exception with which the library refuses a path into an empty optional.
 */
#include "ui/sheets/library_file.h"

#include <QFileInfo>
#include <exception>

#include "model/local_library.h"

std::optional<QString> libraryFile(const LocalLibrary& library, const QString& relativePath) {
    try {
        return library.url(relativePath);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<QString> existingLibraryFile(const LocalLibrary& library, const QString& relativePath) {
    std::optional<QString> location = libraryFile(library, relativePath);
    // isFile() is false for a folder too, so a folder counts as missing.
    if (location && !QFileInfo(*location).isFile()) return std::nullopt;
    return location;
}
