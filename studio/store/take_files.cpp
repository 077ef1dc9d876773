#include "store/take_files.h"

#include "store/library_files.h"
#include "store/trash.h"

namespace TakeFiles {

void release(AudioPlayer& player, const LocalLibrary& library, const AudioTake& take) {
    const std::optional<QString> file = LibraryFiles::location(library, take.path);
    if (file && player.loadedURL() == file) player.clear();
}

std::optional<QString> trash(const LocalLibrary& library, const AudioTake& take) {
    const std::optional<QString> file = LibraryFiles::existingFile(library, take.path);
    if (!file) return std::nullopt;
    return Trash::move(*file);
}

}  // namespace TakeFiles
