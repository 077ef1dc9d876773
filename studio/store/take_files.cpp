#include "store/take_files.h"

#include <QFileInfo>

#include "model/voice_error.h"
#include "store/trash.h"

namespace TakeFiles {

namespace {

std::optional<QString> location(const LocalLibrary& library, const AudioTake& take) {
    try {
        return library.url(take.path);
    } catch (const VoiceError&) {
        return std::nullopt;
    }
}

}  // namespace

void release(AudioPlayer& player, const LocalLibrary& library, const AudioTake& take) {
    const std::optional<QString> file = location(library, take);
    if (file && player.loadedURL() == file) player.clear();
}

// Only a file: an empty or "." path names the library folder itself.
std::optional<QString> file(const LocalLibrary& library, const AudioTake& take) {
    const std::optional<QString> path = location(library, take);
    if (!path || !QFileInfo(*path).isFile()) return std::nullopt;
    return path;
}

std::optional<QString> trash(const LocalLibrary& library, const AudioTake& take) {
    const std::optional<QString> existing = file(library, take);
    if (!existing) return std::nullopt;
    return Trash::move(*existing);
}

}  // namespace TakeFiles
