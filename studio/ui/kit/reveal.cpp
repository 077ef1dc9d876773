#include "ui/kit/reveal.h"

#include <QEvent>
#include <QLayout>
#include <QPainter>
#include <QVariantAnimation>

Reveal::Reveal(QWidget* child, Edge edge, Motion motion, QWidget* parent)
    : QWidget(parent), child_(child), edge_(edge), motion_(std::move(motion)), animation_(new QVariantAnimation(this)) {
    // A child never shown nor hidden on purpose counts as shown, as it would in a layout.
    if (!child_->testAttribute(Qt::WA_WState_ExplicitShowHide)) child_->show();
    child_->setParent(this);
    child_->installEventFilter(this);
    setSizePolicy(child_->sizePolicy());
    progress_ = child_->isHidden() ? 0 : 1;
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        progress_ = value.toReal();
        updateGeometry();
        update();
    });
    connect(animation_, &QVariantAnimation::finished, this, &Reveal::settle);
    if (child_->isHidden()) hide();
}

void Reveal::setNextMotion(const Motion& motion) { next_ = motion; }

void Reveal::replay() {
    if (child_->isHidden()) return;
    progress_ = 0;
    follow(true);
}

QSize Reveal::sizeHint() const {
    return picture_.isNull() ? child_->sizeHint() : QSize(child_->sizeHint().width(), movingHeight());
}

QSize Reveal::minimumSizeHint() const {
    return picture_.isNull() ? child_->minimumSizeHint() : QSize(child_->minimumSizeHint().width(), movingHeight());
}

bool Reveal::hasHeightForWidth() const { return picture_.isNull() && child_->hasHeightForWidth(); }

int Reveal::heightForWidth(int width) const {
    return picture_.isNull() ? child_->heightForWidth(width) : movingHeight();
}

bool Reveal::event(QEvent* event) {
    // The child is outside any layout, so a change of its size hints comes here.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        placeChild();
    }
    return QWidget::event(event);
}

bool Reveal::eventFilter(QObject* watched, QEvent* event) {
    if (watched == child_ && event->type() == QEvent::ShowToParent) follow(true);
    if (watched == child_ && event->type() == QEvent::HideToParent) follow(false);
    return QWidget::eventFilter(watched, event);
}

void Reveal::resizeEvent(QResizeEvent*) { placeChild(); }

void Reveal::paintEvent(QPaintEvent*) {
    if (picture_.isNull()) return;
    QPainter painter(this);
    painter.setOpacity(progress_);
    const int y = edge_ == Edge::bottom ? 0 : height() - int(picture_.deviceIndependentSize().height());
    painter.drawPixmap(0, y, picture_);
}

void Reveal::follow(bool shown) {
    const Motion motion = next_.value_or(motion_);
    next_.reset();
    animation_->stop();
    if (motion.duration <= 0 || !window()->isVisible()) {
        progress_ = shown ? 1 : 0;
        return settle();
    }
    if (shown) {
        setVisible(true);
        if (parentWidget() && parentWidget()->layout()) parentWidget()->layout()->activate();
    }
    picture_ = pictureOfChild();
    placeChild();
    animation_->setDuration(motion.duration);
    animation_->setEasingCurve(motion.curve);
    animation_->setStartValue(progress_);
    animation_->setEndValue(shown ? 1.0 : 0.0);
    animation_->start();
}

void Reveal::settle() {
    picture_ = {};
    setVisible(!child_->isHidden());
    placeChild();
    updateGeometry();
    update();
}

// While the picture stands in, the live child waits just below the holder, where it is clipped away.
void Reveal::placeChild() {
    child_->setGeometry(picture_.isNull() ? rect() : QRect(0, height(), width(), child_->height()));
}

QPixmap Reveal::pictureOfChild() {
    const int full = child_->hasHeightForWidth() ? child_->heightForWidth(width()) : child_->sizeHint().height();
    child_->resize(width(), std::max(full, child_->minimumSizeHint().height()));
    return child_->grab();
}

int Reveal::movingHeight() const { return qRound(progress_ * picture_.deviceIndependentSize().height()); }
