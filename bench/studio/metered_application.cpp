/*
 * Deliveries and timed calls each open a Stretch, and the shared depth_ decides which one writes
 * the totals.
 */
#include "metered_application.h"

#include <time.h>

namespace {

qint64 threadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

MeteredApplication::Stretch::Stretch(MeteredApplication& app) : app_(app) {
    if (app_.depth_++ > 0) return;
    clock_.start();
    cpuStartNs_ = threadCpuNs();
}

MeteredApplication::Stretch::~Stretch() {
    // An inner stretch leaves here at depth 1 or more, so its unstarted clock_ is never read.
    if (--app_.depth_ > 0) return;
    app_.busyNs_ += clock_.nsecsElapsed();
    app_.busyCpuNs_ += threadCpuNs() - cpuStartNs_;
}

bool MeteredApplication::notify(QObject* receiver, QEvent* event) {
    const Stretch stretch(*this);
    if (event->type() == QEvent::Create && receiver->isWidgetType()) ++createdWidgets_;
    return QApplication::notify(receiver, event);
}

void MeteredApplication::timed(const std::function<void()>& work) {
    const Stretch stretch(*this);
    work();
}

void MeteredApplication::reset() {
    // depth_ stays as it is: a stretch open during a reset still adds its whole span when it ends.
    busyNs_ = 0;
    busyCpuNs_ = 0;
    createdWidgets_ = 0;
}
