/*
 * QSlider holds a whole step index, turned into a number as minimum_ + index * step_: 0.5 to 2 in
 * steps of 0.1 is 0 to 15.
 */
#include "ui/kit/stepped_slider.h"

#include <QSignalBlocker>
#include <algorithm>
#include <cmath>

SteppedSlider::SteppedSlider(double minimum, double maximum, double step, QWidget* parent)
    : QSlider(Qt::Horizontal, parent), minimum_(minimum), step_(step) {
    setBounds(minimum, maximum);
    setSingleStep(1);
    connect(this, &QSlider::valueChanged, this, [this] { emit moved(currentValue()); });
}

void SteppedSlider::setBounds(double minimum, double maximum) {
    // Read before minimum_ changes, since that decides what the index means.
    const double shown = currentValue();
    const QSignalBlocker quiet(this);
    minimum_ = minimum;
    const int steps = int(std::lround((maximum - minimum) / step_));
    setRange(0, steps);
    setPageStep(qMax(1, steps / 10));
    showValue(shown);
}

void SteppedSlider::showValue(double value) {
    const QSignalBlocker quiet(this);
    const double steps = std::isfinite(value) ? (value - minimum_) / step_ : 0;
    // Clamped before rounding, so a huge value cannot overflow int; infinity and NaN show the
    // minimum.
    setValue(int(std::lround(std::clamp(steps, double(minimum()), double(maximum())))));
}
