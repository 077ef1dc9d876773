/*
 * Turns the library's VoiceError for a path into an empty optional, which exists() reports as
 * absent without asking the file system.
 */
#include "ui/pages/library_file.h"

#include <QFileInfo>

#include "model/local_library.h"
#include "model/voice_error.h"

namespace LibraryFile {

std::optional<QString> location(const LocalLibrary& library, const QString& relativePath) {
    try {
        return library.url(relativePath);
    } catch (const VoiceError&) {
        return std::nullopt;
    }
}

bool exists(const std::optional<QString>& location) { return location && QFileInfo::exists(*location); }

}  // namespace LibraryFile
