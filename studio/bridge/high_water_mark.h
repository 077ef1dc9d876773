// The highest fraction shown so far in one job, so progress never moves backwards between ticks and parts.
#pragma once

#include <mutex>

class HighWaterMark {
public:
    // The larger of the mark and value (a value that is not a number never wins), as one atomic step.
    double raise(double value) {
        const std::lock_guard guard(lock_);
        if (value > value_) value_ = value;
        return value_;
    }

private:
    std::mutex lock_;
    double value_ = 0;
};
