#include "ui/kit/reveal.h"

#include <QEvent>
#include <QLayout>
#include <QPainter>
#include <QVariantAnimation>

namespace {

// Each frame lays out and repaints everything the holder pushes along: one every other tick of the animation timer.
constexpr qint64 kFrameMs = 30;

// The background over the live child, fully there when the child starts coming in and gone once it is in.
class Veil : public QWidget {
public:
    explicit Veil(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

    void setCover(qreal cover) {
        cover_ = cover;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setOpacity(cover_);
        painter.fillRect(rect(), palette().color(QPalette::Window));
    }

private:
    qreal cover_ = 1;
};

}  // namespace

Reveal::Reveal(QWidget* child, Edge edge, Motion motion, QWidget* parent)
    : QWidget(parent), child_(child), edge_(edge), motion_(std::move(motion)), animation_(new QVariantAnimation(this)),
      veil_(new Veil(this)) {
    // A child never shown nor hidden on purpose counts as shown, as it would in a layout.
    if (!child_->testAttribute(Qt::WA_WState_ExplicitShowHide)) child_->show();
    child_->setParent(this);
    child_->installEventFilter(this);
    setSizePolicy(child_->sizePolicy());
    progress_ = child_->isHidden() ? 0 : 1;
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        progress_ = value.toReal();
        if (frame_.isValid() && frame_.elapsed() < kFrameMs) return;
        frame_.start();
        static_cast<Veil*>(veil_)->setCover(1 - progress_);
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
    return travel_ ? QSize(child_->sizeHint().width(), movingHeight()) : child_->sizeHint();
}

QSize Reveal::minimumSizeHint() const {
    return travel_ ? QSize(child_->minimumSizeHint().width(), movingHeight()) : child_->minimumSizeHint();
}

bool Reveal::hasHeightForWidth() const { return !travel_ && child_->hasHeightForWidth(); }

int Reveal::heightForWidth(int width) const { return travel_ ? movingHeight() : child_->heightForWidth(width); }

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

// A hidden child's picture costs only the shown part of the window, unlike a shown child's.
void Reveal::follow(bool shown) {
    const Motion motion = next_.value_or(motion_);
    next_.reset();
    animation_->stop();
    if (motion.duration <= 0 || !parentWidget() || !parentWidget()->isVisible()) {
        progress_ = shown ? 1 : 0;
        return settle();
    }
    if (shown) {
        setVisible(true);
        if (parentWidget() && parentWidget()->layout()) parentWidget()->layout()->activate();
    }
    travel_ = fullHeight();
    child_->resize(width(), travel_);
    picture_ = shown ? QPixmap() : child_->grab();
    static_cast<Veil*>(veil_)->setCover(1 - progress_);
    veil_->setVisible(shown);
    veil_->raise();
    placeChild();
    frame_.invalidate();
    animation_->setDuration(motion.duration);
    animation_->setEasingCurve(motion.curve);
    animation_->setStartValue(progress_);
    animation_->setEndValue(shown ? 1.0 : 0.0);
    animation_->start();
}

void Reveal::settle() {
    travel_ = 0;
    picture_ = {};
    veil_->hide();
    setVisible(!child_->isHidden());
    placeChild();
    updateGeometry();
    // The last frames may have been skipped: the holder ends at the child's size at once.
    if (parentWidget() && parentWidget()->layout()) parentWidget()->layout()->activate();
    update();
}

// While the holder moves, the child keeps its full height and is clipped to the part of it that is in.
void Reveal::placeChild() {
    veil_->setGeometry(rect());
    if (!travel_) return child_->setGeometry(rect());
    child_->setGeometry(0, edge_ == Edge::bottom ? 0 : height() - travel_, width(), travel_);
}

int Reveal::fullHeight() const {
    const int full = child_->hasHeightForWidth() ? child_->heightForWidth(width()) : child_->sizeHint().height();
    return std::max(full, child_->minimumSizeHint().height());
}

int Reveal::movingHeight() const { return qRound(progress_ * travel_); }
