/*
 * Tells a list which stretch of it lies near the view of the scroll area around it, and calls back
 * when that view moves. The area is looked up at construction and again when the list changes
 * parent or shows, and its scroll bar and viewport are then watched in place of the former area's.
 */
#include "ui/kit/scroll_reach.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QScrollBar>

ScrollReach::ScrollReach(QWidget& list, std::function<void()> moved)
    : QObject(&list), list_(list), moved_(std::move(moved)) {
    list.installEventFilter(this);
    attach();
}

std::optional<std::pair<int, int>> ScrollReach::span(int screens) const {
    if (!area_) return std::nullopt;
    const QWidget* view = area_->viewport();
    const int y = list_.mapTo(view, QPoint(0, 0)).y();
    const int height = view->height();
    // Scrolled down by 500 in a view 300 high, the list's top is at y = -500, so one screen either
    // way spans 200 to 1100. The ends are not clipped to the list and may be negative.
    return std::pair(-y - screens * height, -y + (1 + screens) * height);
}

// The list may be placed in its scroll area only after it is made; it is there once it shows.
bool ScrollReach::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &list_ && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)) attach();
    if (area_ && watched == area_->viewport() && event->type() == QEvent::Resize) move();
    return QObject::eventFilter(watched, event);
}

void ScrollReach::attach() {
    QAbstractScrollArea* area = nullptr;
    for (QWidget* up = list_.parentWidget(); up && !area; up = up->parentWidget()) {
        auto* candidate = qobject_cast<QAbstractScrollArea*>(up);
        // Being inside the area is not enough: only what lies within its viewport moves with the
        // scrolling.
        if (candidate && candidate->viewport()->isAncestorOf(&list_)) area = candidate;
    }
    if (area == area_) return;
    if (area_) {
        area_->verticalScrollBar()->disconnect(this);
        area_->viewport()->removeEventFilter(this);
    }
    area_ = area;
    if (!area) return;
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &ScrollReach::move);
    connect(area->verticalScrollBar(), &QScrollBar::rangeChanged, this, &ScrollReach::move);
    area->viewport()->installEventFilter(this);
}

void ScrollReach::move() {
    if (list_.isVisible()) moved_();
}
