/*
 * A looping animation moves a step counter through 0 to 11 once a second, and a repaint is asked
 * for only when the step changes. Showing and hiding start and stop it, so a hidden spinner runs
 * no timer. Painting draws one line twelve times, turning the painter in between.
 */
#include "ui/kit/spinner.h"

#include <QPainter>
#include <QVariantAnimation>
#include <algorithm>

#include "ui/kit/theme_color.h"

namespace {

constexpr int kSpokes = 12;

}  // namespace

Spinner::Spinner(int size, QWidget* parent) : QWidget(parent), size_(size), turn_(new QVariantAnimation(this)) {
    setFixedSize(size_, size_);
    turn_->setStartValue(0);
    turn_->setEndValue(kSpokes);
    turn_->setDuration(1000);
    turn_->setLoopCount(-1);
    connect(turn_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // The end value 12 is the same position as 0, so the remainder folds it back.
        const int step = value.toInt() % kSpokes;
        if (step == step_) return;
        step_ = step;
        update();
    });
}

void Spinner::showEvent(QShowEvent*) { turn_->start(); }

void Spinner::hideEvent(QHideEvent*) { turn_->stop(); }

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const qreal outer = size_ / 2.0;
    QPen pen(ThemeColor(NamedColor::secondary).resolve(*this), std::max(1.5, size_ / 9.0), Qt::SolidLine, Qt::RoundCap);
    const qreal base = pen.color().alphaF();
    for (int i = 0; i < kSpokes; ++i) {
        // The spoke at the current step is the brightest; those behind it fade.
        const int age = (step_ - i + kSpokes) % kSpokes;
        QColor c = pen.color();
        // At step 2, spoke 2 has age 0 and full strength, spoke 1 has age 1 and 0.9375 of it, and
        // spoke 3 has age 11 and 0.3125.
        c.setAlphaF(float(base * (1.0 - 0.75 * age / kSpokes)));
        pen.setColor(c);
        painter.setPen(pen);
        painter.drawLine(QPointF(0, -outer * 0.5), QPointF(0, -outer + pen.widthF() / 2));
        painter.rotate(360.0 / kSpokes);
    }
}
