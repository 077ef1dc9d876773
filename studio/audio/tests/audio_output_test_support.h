// Test doubles for the device code: a virtual clock behind the repeating timers, and the Qt application that
// queued calls, fonts and painting need (off screen, so no display is used).
#pragma once

#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "audio/audio_output.h"

inline void ensureGuiApplication() {
    if (QCoreApplication::instance()) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "audio_tests";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);  // lives until the process ends, after every test
}

// Counts the emissions of a signal from now on.
template <typename Object, typename Signal>
std::shared_ptr<int> countEmissions(Object* object, Signal signal) {
    auto count = std::make_shared<int>(0);
    QObject::connect(object, signal, [count] { ++*count; });
    return count;
}

// Time that moves only when a test says so; timers fire in order of their due times.
class VirtualClock {
public:
    using ms = std::chrono::milliseconds;

    TickTimerFactory timers() {
        return [this](ms interval, std::function<void()> tick) -> std::unique_ptr<TickTimer> {
            return std::make_unique<Timer>(*this, interval, std::move(tick));
        };
    }

    double seconds() const { return double(now_.count()) / 1000; }
    std::size_t activeTimers() const { return timers_.size(); }
    std::vector<ms> intervals() const {
        std::vector<ms> out;
        for (const Timer* t : timers_) out.push_back(t->interval);
        return out;
    }

    void advance(ms duration) {
        const ms target = now_ + duration;
        for (;;) {
            const auto due = std::min_element(timers_.begin(), timers_.end(),
                                              [](const Timer* a, const Timer* b) { return a->next < b->next; });
            if (due == timers_.end() || (*due)->next > target) break;
            Timer* timer = *due;
            now_ = timer->next;
            timer->next += timer->interval;
            const auto tick = timer->tick;  // the tick may destroy its own timer
            tick();
        }
        now_ = target;
    }

private:
    struct Timer : TickTimer {
        Timer(VirtualClock& clock, ms interval, std::function<void()> tick)
            : clock(clock), interval(interval), next(clock.now_ + interval), tick(std::move(tick)) {
            clock.timers_.push_back(this);
        }
        ~Timer() override { std::erase(clock.timers_, this); }

        VirtualClock& clock;
        ms interval;
        ms next;
        std::function<void()> tick;
    };

    ms now_{0};
    std::vector<Timer*> timers_;
};
