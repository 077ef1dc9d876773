// A page's own player: playing a file on it, where the file already loaded toggles between playing and paused (a file
// played to its end starts again) and any other file is loaded and started; and stopping it when the page goes.
#pragma once

#include <QString>
#include <optional>

class AudioPlayer;
class QWidget;

// The description of the error when the file could not be loaded; the file loaded before then stays, stopped.
std::optional<QString> playOrToggle(AudioPlayer& player, const QString& file);
// The player stops, and keeps its file, whenever the page leaves the window: another page, the window closing. A
// minimised window is still the page's, and plays on.
void stopOnLeaving(QWidget& page, AudioPlayer& player);
