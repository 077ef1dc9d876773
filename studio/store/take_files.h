// The audio files of takes, found only inside the library: a stored path that is absolute or climbs with ".."
// counts as a take without a file.
#pragma once

#include <QString>
#include <optional>

#include "audio/audio_player.h"
#include "model/audio_take.h"
#include "model/local_library.h"

namespace TakeFiles {

// The take's audio file when one exists at its place in the library.
std::optional<QString> file(const LocalLibrary& library, const AudioTake& take);
// Empties the player when it holds the take's file.
void release(AudioPlayer& player, const LocalLibrary& library, const AudioTake& take);
// Moves the take's file to the Trash when there is one; the system's reason when it could not be moved.
std::optional<QString> trash(const LocalLibrary& library, const AudioTake& take);

}  // namespace TakeFiles
