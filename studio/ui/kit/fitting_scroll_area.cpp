/*
 * Answers the layout's questions about height with the content's own height at the current width,
 * cut at the limit. A new limit, or a layout request from the content, makes the layout ask again.
 */
#include "ui/kit/fitting_scroll_area.h"

#include <QEvent>
#include <algorithm>

#include "ui/kit/transparent_base.h"

FittingScrollArea::FittingScrollArea(QWidget* content, QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setWidget(content);
    setTransparentBase(*viewport());
    viewport()->setAutoFillBackground(false);
    // Must follow setWidget(), which turns the content's background filling on.
    content->setAutoFillBackground(false);
    content->installEventFilter(this);
}

void FittingScrollArea::setHeightLimit(int limit) {
    if (limit == heightLimit_) return;
    heightLimit_ = limit;
    updateGeometry();
}

int FittingScrollArea::heightForWidth(int width) const {
    const QWidget* content = widget();
    const int needed = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
    // With a limit of 500, content of 300 gives 300, and content of 700 gives 500 and scrolls.
    return std::min(needed, heightLimit_);
}

QSize FittingScrollArea::sizeHint() const { return {widget()->sizeHint().width(), heightForWidth(width())}; }

// The minimum height equals the preferred one, so the layout cannot squeeze the area into
// scrolling early.
QSize FittingScrollArea::minimumSizeHint() const { return {0, heightForWidth(width())}; }

// The content's new size changes this area's: the layout around it must ask again.
bool FittingScrollArea::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}
