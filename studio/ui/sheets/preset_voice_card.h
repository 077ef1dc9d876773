// One preset voice of the catalogue: symbol, name and tag, character, a two-line description, the quoted delivery
// and "Apply Style".
#pragma once

#include "model/preset_voice.h"
#include "ui/kit/card_frame.h"

class ClampedLabel;
class ElidedLabel;
class QPushButton;

class PresetVoiceCard : public CardFrame {
    Q_OBJECT

public:
    explicit PresetVoiceCard(const PresetVoice& preset, QWidget* parent = nullptr);

    const PresetVoice& preset() const { return preset_; }
    ClampedLabel* description() const { return description_; }
    ElidedLabel* styleLine() const { return style_; }
    QPushButton* applyButton() const { return apply_; }

private:
    QWidget* titleRow();

    PresetVoice preset_;
    ClampedLabel* description_;
    ElidedLabel* style_;
    QPushButton* apply_;
};
