// Playing a file on a page's own player: the file already loaded toggles between playing and paused (a file played
// to its end starts again), any other file is loaded and started.
#pragma once

#include <QString>
#include <optional>

class AudioPlayer;

// The description of the error when the file could not be loaded; the file loaded before then stays, stopped.
std::optional<QString> playOrToggle(AudioPlayer& player, const QString& file);
