// A repeating timer on its own thread: the first tick after a short delay, then at a fixed interval. Stopping it
// waits for a tick in flight, so no tick runs after stop() returns.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class ProgressTicker {
public:
    static constexpr std::chrono::milliseconds firstDelay{200};
    static constexpr std::chrono::milliseconds interval{250};

    explicit ProgressTicker(std::function<void()> tick);
    ~ProgressTicker() { stop(); }
    ProgressTicker(const ProgressTicker&) = delete;
    ProgressTicker& operator=(const ProgressTicker&) = delete;

    // Idempotent; never call it from the tick itself.
    void stop();

private:
    void loop();

    const std::function<void()> tick_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stopped_ = false;
    std::thread thread_;
};
