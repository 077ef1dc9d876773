/*
 * Keeps a stale mark that requests set and a run clears. A run that is held leaves the mark
 * standing, and the view's Show event picks it up.
 */
#include "ui/kit/lazy_refresh.h"

#include <QEvent>
#include <QWidget>

LazyRefresh::LazyRefresh(QWidget& view, Hold hold, std::function<void()> refresh)
    : QObject(&view), view_(view), hold_(hold), refresh_(std::move(refresh)) {
    view.installEventFilter(this);
}

void LazyRefresh::request() {
    stale_ = true;
    if (queued_ || held()) return;
    queued_ = true;
    QMetaObject::invokeMethod(this, [this] {
        // If now() ran in the meantime, the mark is clear and run() does nothing.
        queued_ = false;
        run();
    }, Qt::QueuedConnection);
}

void LazyRefresh::now() {
    stale_ = true;
    run();
}

bool LazyRefresh::held() const {
    if (view_.isVisible()) return false;
    return hold_ == Hold::whileHidden || !view_.isHidden();
}

void LazyRefresh::run() {
    if (!stale_ || held()) return;
    // Cleared first, so a request made during the refresh is not lost.
    stale_ = false;
    refresh_();
}

bool LazyRefresh::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &view_ && event->type() == QEvent::Show) run();
    return QObject::eventFilter(watched, event);
}
