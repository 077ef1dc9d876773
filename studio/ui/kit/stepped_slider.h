// A horizontal slider over a range of numbers in fixed steps. Showing a value never announces it: only the user's
// moves do, so a value off the grid or out of range stays as stored until the user moves the slider.
#pragma once

#include <QSlider>

class SteppedSlider : public QSlider {
    Q_OBJECT

public:
    SteppedSlider(double minimum, double maximum, double step, QWidget* parent = nullptr);

    // Keeps the step; the shown value is clamped to the new range silently.
    void setBounds(double minimum, double maximum);
    // The nearest step within the range.
    void showValue(double value);
    double currentValue() const { return minimum_ + value() * step_; }

signals:
    void moved(double value);

private:
    double minimum_;
    double step_;
};
