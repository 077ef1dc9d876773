/*
 * Runs the tick on a thread that starts in the constructor and sleeps on a condition variable, so
 * stop() can cut a wait short.
 */
#include "bridge/progress_ticker.h"

#include <sys/resource.h>

ProgressTicker::ProgressTicker(std::function<void()> tick) : tick_(std::move(tick)), thread_([this] { loop(); }) {}

void ProgressTicker::stop() {
    {
        const std::lock_guard guard(lock_);
        stopped_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void ProgressTicker::loop() {
    // Utility priority: the engine's threads come first.
    setpriority(PRIO_PROCESS, 0, 10);
    auto next = std::chrono::steady_clock::now() + firstDelay;
    std::unique_lock guard(lock_);
    while (!wake_.wait_until(guard, next, [this] { return stopped_; })) {
        // The lock is released during the tick, so stop() can set its flag meanwhile.
        guard.unlock();
        tick_();
        guard.lock();
        // Counted from the last deadline, so a slow tick does not shift later ones.
        next += interval;
    }
}
