#include "ui/kit/row_batches.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <utility>

RowBatches::RowBatches(QScrollArea& scroll, std::size_t batch, std::function<void()> more)
    : QObject(&scroll), scroll_(scroll), batch_(batch), more_(std::move(more)), wanted_(batch) {
    connect(scroll.verticalScrollBar(), &QScrollBar::valueChanged, this, &RowBatches::growIfNear);
    scroll.viewport()->installEventFilter(this);
    scroll.widget()->installEventFilter(this);
}

std::size_t RowBatches::take(std::size_t count) {
    complete_ = count <= wanted_;
    return std::min(count, wanted_);
}

bool RowBatches::restart() { return std::exchange(wanted_, batch_) > batch_; }

// New rows count in the content's height once they are shown, which the layout request that follows tells; a view
// grown taller tells by its resize.
bool RowBatches::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::LayoutRequest || type == QEvent::Resize || type == QEvent::Show) growIfNear();
    return QObject::eventFilter(watched, event);
}

// The content's own size hint, not the scroll bar's range, which a list shorter than the view leaves at zero.
void RowBatches::growIfNear() {
    const QWidget* content = scroll_.widget();
    if (complete_ || !content || !scroll_.isVisible()) return;
    const int view = scroll_.viewport()->height();
    const int height = content->hasHeightForWidth() ? content->heightForWidth(scroll_.viewport()->width())
                                                    : content->sizeHint().height();
    if (scroll_.verticalScrollBar()->value() + 2 * view < height) return;
    wanted_ += batch_;
    more_();
}
