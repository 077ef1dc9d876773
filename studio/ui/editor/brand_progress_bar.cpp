/*
 * Two fractions are kept here: the one last requested and the one on screen. A new request is
 * clamped and given to the animation, whose ticks write shown_ and ask for a repaint. Painting
 * reads only shown_, so it needs no knowledge of whether a slide is running.
 */
#include "ui/editor/brand_progress_bar.h"

#include <QEasingCurve>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "ui/kit/theme_color.h"

namespace {

// Infinity becomes 0.02 too, not 1. The finite test has to come first, because std::clamp would
// hand a NaN back.
double clamped(double fraction) { return std::isfinite(fraction) ? std::clamp(fraction, 0.02, 1.0) : 0.02; }

void fillCapsule(QPainter& painter, const QRectF& box, const QBrush& brush) {
    QPainterPath path;
    path.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(path, brush);
}

}  // namespace

BrandProgressBar::BrandProgressBar(int height, QWidget* parent)
    : QWidget(parent), slide_(new QVariantAnimation(this)) {
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    slide_->setDuration(220);
    slide_->setEasingCurve(QEasingCurve::OutCubic);
    connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        shown_ = value.toReal();
        update();
    });
}

void BrandProgressBar::setFraction(double fraction) {
    const double target = clamped(fraction);
    fraction_ = fraction;
    slide_->stop();
    // A hidden bar jumps straight to the target, so it doesn't slide from an outdated value once
    // shown.
    if (!isVisible()) {
        shown_ = target;
        update();
        return;
    }
    // Starting from shown_ lets a request made in mid-slide continue from where the fill stands.
    slide_->setStartValue(shown_);
    slide_->setEndValue(target);
    slide_->start();
}

qreal BrandProgressBar::fillWidth(double fraction, qreal width, qreal height) {
    // In a bar 200 wide and 8 high, 0.5 gives 100, while 0.02 gives 4 and is raised to 8, a full
    // dot. The outer min keeps the fill inside a bar narrower than it is high.
    return std::min(width, std::max(height, width * clamped(fraction)));
}

void BrandProgressBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = rect();
    fillCapsule(painter, track, ThemeColor(NamedColor::brand, 0.16).resolve(*this));
    const QRectF fill(0, 0, fillWidth(shown_, track.width(), track.height()), track.height());
    QLinearGradient gradient(fill.topLeft(), fill.topRight());
    gradient.setColorAt(0, ThemeColor(NamedColor::brand).resolve(*this));
    gradient.setColorAt(1, ThemeColor(NamedColor::brand, 0.82).resolve(*this));
    fillCapsule(painter, fill, gradient);
}
