/*
 * Starts, toggles and stops a page's player. Load errors come back as text rather than exceptions,
 * and an event filter owned by the page does the stopping.
 */
#include "ui/pages/page_playback.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <exception>

#include "audio/audio_player.h"

namespace {

// Minimising hides the page as well, but spontaneously, from the window system.
class LeavingStop : public QObject {
public:
    LeavingStop(QWidget& page, AudioPlayer& player) : QObject(&page), player_(&player) {
        page.installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override {
        // Spontaneous hides are let through without stopping. The QPointer turns null if the
        // player is destroyed before the page, and returning false lets the page still handle the
        // event.
        if (event->type() == QEvent::Hide && !event->spontaneous() && player_) player_->stop();
        return false;
    }

private:
    QPointer<AudioPlayer> player_;
};

}  // namespace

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

void stopOnLeaving(QWidget& page, AudioPlayer& player) { new LeavingStop(page, player); }
