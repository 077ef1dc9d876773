/*
 * Stores each gap between timer firings and derives the figures on demand.
 */
#include "stall_probe.h"

#include <algorithm>

StallProbe::StallProbe() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    connect(&timer_, &QTimer::timeout, this, [this] {
        const qint64 now = clock_.nsecsElapsed();
        // The first gap counts from clock_.start(), since last_ begins at 0.
        gapsNs_.push_back(now - last_);
        last_ = now;
    });
    clock_.start();
    timer_.start();
}

double StallProbe::worstStallMs() const {
    return gapsNs_.empty() ? 0 : double(*std::max_element(gapsNs_.begin(), gapsNs_.end())) / 1e6;
}

double StallProbe::p99LatenessMs() const {
    if (gapsNs_.empty()) return 0;
    std::vector<qint64> gaps = gapsNs_;
    // 200 gaps give index 198 and a single gap gives 0, so p99 always points at an element.
    const auto p99 = gaps.begin() + qsizetype(gaps.size() * 99 / 100);
    std::nth_element(gaps.begin(), p99, gaps.end());
    return std::max(0.0, double(*p99) / 1e6 - 1.0);
}
