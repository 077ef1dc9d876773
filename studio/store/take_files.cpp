#include "store/take_files.h"

#include "store/library_files.h"
#include "store/trash.h"

namespace TakeFiles {

std::optional<QString> file(const LocalLibrary& library, const AudioTake& take) {
    return LibraryFiles::existingFile(library, take.path);
}

void release(AudioPlayer& player, const LocalLibrary& library, const AudioTake& take) {
    const std::optional<QString> file = LibraryFiles::location(library, take.path);
    if (file && player.loadedURL() == file) player.clear();
}

std::optional<QString> trash(const LocalLibrary& library, const AudioTake& take) {
    const std::optional<QString> existing = file(library, take);
    if (!existing) return std::nullopt;
    return Trash::move(*existing);
}

}  // namespace TakeFiles
