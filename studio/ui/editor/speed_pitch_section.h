// Speech speed (0.5 to 2 in steps of 0.05) and pitch (-6 to +6 semitones in steps of 0.5) of the selected segment,
// or of the project when it has no segment, with buttons that store the neutral values.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>

class QBoxLayout;
class QLabel;
class QPushButton;
class SteppedSlider;
class StudioStore;
struct Segment;
struct VoiceProject;

class SpeedPitchSection : public QWidget {
    Q_OBJECT

public:
    explicit SpeedPitchSection(StudioStore& store, QWidget* parent = nullptr);

    void refresh();

    QLabel* speedValue() const { return speedValue_; }
    QLabel* pitchValue() const { return pitchValue_; }
    SteppedSlider* speedSlider() const { return speed_; }
    SteppedSlider* pitchSlider() const { return pitch_; }
    QPushButton* resetSpeedButton() const { return resetSpeed_; }
    QPushButton* resetPitchButton() const { return resetPitch_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Side by side while both labels fit in half the width each, one above the other otherwise.
    void fitResets();
    // Writes into the store's segment, else into the project.
    void edit(const std::function<void(std::optional<double>& speed, std::optional<double>& pitch)>& change);

    StudioStore& store_;
    QLabel* speedTitle_;
    QLabel* speedValue_;
    SteppedSlider* speed_;
    QLabel* pitchTitle_;
    QLabel* pitchValue_;
    SteppedSlider* pitch_;
    QPushButton* resetSpeed_;
    QPushButton* resetPitch_;
    QBoxLayout* resets_;
};
