// The player strip at the foot of the studio page: it plays the selected take of one segment on the store's shared
// player, shows where playback stands on a waveform and a position slider, steps through the segment's takes, sets
// the playback speed and hides itself. It keeps no state of its own: every refresh reads the store and the player.
// Hidden, it does not refresh; hiding it leaves playback running.
#pragma once

#include <QUuid>
#include <QWidget>
#include <optional>

class AudioPlayer;
class ElidedLabel;
class MenuPicker;
class QLabel;
class RoundSymbolButton;
class StudioStore;
class SteppedSlider;
class SymbolButton;
class TakeNavigator;
class WaveformCanvas;
struct Segment;

class PlaybackBar : public QWidget {
    Q_OBJECT

public:
    // segment: the id of the selected segment, absent when none is selected. player: the store's shared player.
    PlaybackBar(StudioStore& store, AudioPlayer& player, std::optional<QUuid> segment, QWidget* parent = nullptr);

    void setSegment(std::optional<QUuid> segment);

    RoundSymbolButton* playButton() const { return play_; }
    TakeNavigator* navigator() const { return navigator_; }
    MenuPicker* speedPicker() const { return speed_; }
    QLabel* timeLabel() const { return time_; }
    SymbolButton* hideButton() const { return hide_; }
    WaveformCanvas* waveform() const { return waveform_; }
    SteppedSlider* positionSlider() const { return position_; }
    QString titleText() const;

signals:
    // The bar's own hide button was pressed, just before the store hides the bar.
    void hideChosen();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildControlRow();
    QWidget* buildTitleBlock();
    // The segment in the selected project, looked up afresh.
    const Segment* segment() const;
    void refresh();
    void refreshPlayer();
    void refreshTitle(const Segment* segment, std::optional<int> takeIndex);

    StudioStore& store_;
    AudioPlayer& player_;
    std::optional<QUuid> segmentID_;
    bool takePresent_ = false;

    RoundSymbolButton* play_;
    ElidedLabel* title_;
    ElidedLabel* detail_;
    ElidedLabel* line_;
    TakeNavigator* navigator_;
    MenuPicker* speed_;
    QLabel* time_;
    SymbolButton* hide_;
    WaveformCanvas* waveform_;
    SteppedSlider* position_;
};
