// The right-hand column of the studio page: voice, delivery, quality, timing, mastering and background music of the
// selected project, the takes of the selected segment and two closing notes. It holds no state: every value is read
// from the store on each refresh and every edit goes through the store, which drops edits without a project.
#pragma once

#include <QScrollArea>

#include "ui/kit/view_platform.h"

class DeliverySection;
class MasteringSection;
class PauseSection;
class QLabel;
class QualitySection;
class SpeedPitchSection;
class TakesSection;
class StudioStore;
class VoiceSection;

class VoiceInspector : public QScrollArea {
    Q_OBJECT

public:
    static constexpr int columnWidth = 290;

    VoiceInspector(StudioStore& store, ViewPlatform platform, QWidget* parent = nullptr);

    VoiceSection* voice() const { return voice_; }
    DeliverySection* delivery() const { return delivery_; }
    QualitySection* quality() const { return quality_; }
    PauseSection* pause() const { return pause_; }
    SpeedPitchSection* speedPitch() const { return speedPitch_; }
    MasteringSection* mastering() const { return mastering_; }
    TakesSection* takes() const { return takes_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    StudioStore& store_;
    QLabel* heading_;
    VoiceSection* voice_;
    DeliverySection* delivery_;
    QualitySection* quality_;
    PauseSection* pause_;
    SpeedPitchSection* speedPitch_;
    MasteringSection* mastering_;
    TakesSection* takes_;
};
