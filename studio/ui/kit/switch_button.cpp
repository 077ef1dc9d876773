/*
 * Paints an on/off switch from position_, a fraction that places the knob and sets how much brand
 * colour covers the track. The toggled signal drives it: a visible switch runs slide_, whose
 * valueChanged handler stores each step and asks for a repaint, while a hidden one jumps straight
 * to the end value.
 */
#include "ui/kit/switch_button.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include "ui/kit/theme_color.h"

SwitchButton::SwitchButton(QWidget* parent) : QAbstractButton(parent), slide_(new QVariantAnimation(this)) {
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(sizeHint());
    slide_->setDuration(120);
    connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        position_ = value.toReal();
        update();
    });
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        // Stopped before position_ is read or set, so a slide still running from an earlier toggle
        // cannot overwrite it.
        slide_->stop();
        if (!isVisible()) {
            position_ = on ? 1 : 0;
            return update();
        }
        // Starting from the present position lets a toggle in mid-slide turn back from, say, 0.4
        // without a jump.
        slide_->setStartValue(position_);
        slide_->setEndValue(on ? 1.0 : 0.0);
        slide_->start();
    });
}

void SwitchButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(0.5);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = track.height() / 2;
    QPainterPath path;
    path.addRoundedRect(track, radius, radius);
    // Dark enough that the white knob stands out at 3:1 when off.
    painter.fillPath(path, ThemeColor(NamedColor::secondary, 0.7).resolve(*this));
    // The brand colour fades in as the knob slides on.
    const qreal opacity = painter.opacity();
    // Multiplied rather than replaced, so a disabled switch keeps its dimming: 0.5 at position 1
    // stays 0.5.
    painter.setOpacity(opacity * position_);
    painter.fillPath(path, ThemeColor(NamedColor::brand).resolve(*this));
    painter.setOpacity(opacity);
    // At 36 by 20 the track is 34 by 18 and the knob 14 wide, so its centre runs from x = 10 (off)
    // to 26 (on).
    const qreal knob = track.height() - 4;
    const QPointF centre(track.left() + 2 + knob / 2 + (track.width() - knob - 4) * position_, track.center().y());
    painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    painter.setBrush(Qt::white);
    painter.drawEllipse(centre, knob / 2, knob / 2);
}
