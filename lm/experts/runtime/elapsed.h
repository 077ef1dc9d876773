// Time as the slot runtime's counters keep it: nanoseconds on the steady clock.
#pragma once

#include <chrono>
#include <cstdint>

namespace lm {

using Clock = std::chrono::steady_clock;

inline int64_t ns_since(Clock::time_point t0) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count();
}

}  // namespace lm
