/*
 * Draws a filled circle across the whole widget. The colour is resolved against the widget at each
 * paint, so setColor() needs only to store the new one and request a repaint.
 */
#include "ui/window/color_dot.h"

#include <QPainter>

ColorDot::ColorDot(int diameter, ThemeColor color, QWidget* parent) : QWidget(parent), color_(std::move(color)) {
    setFixedSize(diameter, diameter);
}

void ColorDot::setColor(ThemeColor color) {
    color_ = std::move(color);
    update();
}

void ColorDot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_.resolve(*this));
    painter.drawEllipse(rect());
}
