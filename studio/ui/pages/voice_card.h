// One voice profile on the voices page: its initial, name, transcript badge and reference length, the preview
// button, "Use in Studio" and a menu to reveal the recording or move the profile to the Trash.
#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "model/voice_profile.h"
#include "ui/kit/card_frame.h"

class AudioPlayer;
class QLabel;
class QMenu;
class QPushButton;
class StudioStore;

class VoiceCard : public CardFrame {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> preview;
        std::function<void()> useInStudio;
        std::function<void()> trash;
    };

    VoiceCard(StudioStore& store, const VoiceProfile& voice, AudioPlayer& preview, Actions actions,
              QWidget* parent = nullptr);

    // The length is optimal from 10 to 30 seconds, both included.
    static bool isOptimalLength(double seconds);

    const VoiceProfile& voice() const { return voice_; }
    QPushButton* previewButton() const { return preview_; }
    QPushButton* useButton() const { return use_; }
    QMenu* menu() const { return menu_; }

private:
    QWidget* details();
    // Follows the preview player: "pause" while this card's recording plays.
    void showPreview();

    StudioStore& store_;
    VoiceProfile voice_;
    AudioPlayer& player_;
    std::optional<QString> file_;
    QPushButton* preview_;
    QPushButton* use_;
    QMenu* menu_;
};
