// Cancels a job's control after a delay, from a thread of its own. Destroyed before the control, it wakes that
// thread and joins it, so a job that ended early never leaves a cancel to land on a control that is gone.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class JobControl;

class DelayedCancel {
public:
    DelayedCancel(JobControl& control, std::chrono::milliseconds delay);
    ~DelayedCancel();
    DelayedCancel(const DelayedCancel&) = delete;
    DelayedCancel& operator=(const DelayedCancel&) = delete;

private:
    std::mutex lock_;
    std::condition_variable wake_;
    bool ended_ = false;
    std::thread thread_;
};
