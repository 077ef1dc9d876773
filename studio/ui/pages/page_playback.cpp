#include "ui/pages/page_playback.h"

#include <exception>

#include "audio/audio_player.h"

std::optional<QString> playOrToggle(AudioPlayer& player, const QString& file) {
    if (player.loadedURL() == file) {
        player.toggle();
        return std::nullopt;
    }
    try {
        player.load(file, true);
        return std::nullopt;
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
}
