/*
 * Paints a rounded, filled panel behind its child widgets, taking shape and colours from one look
 * value. Colours are resolved against the widget at each paint, so a new look needs only a
 * repaint.
 */
#include "ui/kit/card_frame.h"

#include <QPainter>
#include <QPainterPath>

CardFrame::CardFrame(CardLook look, QWidget* parent) : QFrame(parent), look_(std::move(look)) {}

void CardFrame::setLook(CardLook look) {
    look_ = std::move(look);
    update();
}

void CardFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke lies inside the frame, centred on a line half its width in.
    const qreal inset = look_.stroke ? look_.strokeWidth / 2 : 0;
    // A stroke 1 wide moves each side in by 0.5, so the pen's outer edge falls on the widget's
    // edge instead of being clipped there.
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath path;
    path.addRoundedRect(box, look_.radius, look_.radius);
    painter.fillPath(path, look_.fill.resolve(*this));
    if (look_.stroke) {
        painter.setPen(QPen(look_.stroke->resolve(*this), look_.strokeWidth));
        painter.drawPath(path);
    }
}
