/*
 * Draws a text centred on a filled capsule and sizes the widget to fit. Text and look both feed
 * sizeHint(), so their setters announce a new geometry as well as a repaint.
 */
#include "ui/kit/capsule_badge.h"

#include <QPainter>
#include <QPainterPath>

CapsuleBadge::CapsuleBadge(BadgeLook look, QWidget* parent) : QWidget(parent), look_(std::move(look)) {
    setFont(look_.font.font());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CapsuleBadge::setLook(BadgeLook look) {
    look_ = std::move(look);
    // sizeHint() measures with the widget's font, so it has to follow the look.
    setFont(look_.font.font());
    updateGeometry();
    update();
}

void CapsuleBadge::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

QSize CapsuleBadge::sizeHint() const {
    const QFontMetrics metrics(font());
    QSize size = QSize(metrics.horizontalAdvance(text_), metrics.height()).grownBy(look_.padding);
    // Never narrower than high: a text of 3 by 14 with padding 6, 1, 6, 1 would be 15 by 16 and
    // becomes 16 by 16, a circle.
    size.setWidth(std::max(size.width(), size.height()));
    return size;
}

void CapsuleBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = height() / 2.0;
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(capsule, look_.fill.resolve(*this));
    painter.setPen(look_.text.ink(*this));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text_);
}
