/*
 * Turns the library's VoiceError for a refused path into an empty result, and narrows that further
 * to paths where a file exists now.
 */
#include "store/library_files.h"

#include <QFileInfo>

#include "model/voice_error.h"

namespace LibraryFiles {

std::optional<QString> location(const LocalLibrary& library, const QString& path) {
    try {
        return library.url(path);
    } catch (const VoiceError&) {
        // Other exception types pass through to the caller.
        return std::nullopt;
    }
}

std::optional<QString> existingFile(const LocalLibrary& library, const QString& path) {
    const std::optional<QString> file = location(library, path);
    if (!file || !QFileInfo(*file).isFile()) return std::nullopt;
    return file;
}

}  // namespace LibraryFiles
