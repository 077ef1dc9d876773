// The pause the joined voiceover leaves between segments, 0 to 2 seconds in steps of 0.05.
#pragma once

#include <QWidget>

class QLabel;
class SteppedSlider;
class StudioStore;

class PauseSection : public QWidget {
    Q_OBJECT

public:
    explicit PauseSection(StudioStore& store, QWidget* parent = nullptr);

    void refresh();

    QLabel* value() const { return value_; }
    SteppedSlider* slider() const { return slider_; }

private:
    StudioStore& store_;
    QLabel* title_;
    QLabel* value_;
    SteppedSlider* slider_;
};
