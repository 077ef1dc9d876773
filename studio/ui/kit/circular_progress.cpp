/*
 * Draws a fraction as an arc over a faint full circle, in the largest centred square that fits the
 * widget. The setters store state and ask for a repaint; painting works out the geometry from the
 * current size.
 */
#include "ui/kit/circular_progress.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

CircularProgress::CircularProgress(QWidget* parent) : QWidget(parent) {}

void CircularProgress::setValue(double fraction) {
    // NaN is caught first: std::clamp() would pass it through, and it would never equal the stored
    // value.
    const double value = std::isnan(fraction) ? 0 : std::clamp(fraction, 0.0, 1.0);
    if (value == value_) return;
    value_ = value;
    update();
}

void CircularProgress::setTint(ThemeColor tint) {
    tint_ = std::move(tint);
    update();
}

void CircularProgress::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    const qreal line = std::max(1.5, side / 8);
    const QRectF ring = QRectF((width() - side) / 2, (height() - side) / 2, side, side)
                            .adjusted(line / 2, line / 2, -line / 2, -line / 2);
    painter.setPen(QPen(ThemeColor(NamedColor::secondary, 0.25).resolve(*this), line));
    painter.drawEllipse(ring);
    // The round caps would leave a dot even for an empty arc.
    if (value_ <= 0) return;
    painter.setPen(QPen(tint_.ink(*this), line, Qt::SolidLine, Qt::RoundCap));
    // Angles in sixteenths of a degree, counter-clockwise from three o'clock.
    painter.drawArc(ring, 90 * 16, -int(std::lround(value_ * 360 * 16)));
}
