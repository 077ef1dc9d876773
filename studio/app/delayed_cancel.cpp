/*
 * Waits for the delay or the destructor, whichever comes first, and cancels just when the delay
 * wins.
 */
#include "app/delayed_cancel.h"

#include "bridge/job_control.h"

DelayedCancel::DelayedCancel(JobControl& control, std::chrono::milliseconds delay)
    : thread_([this, &control, delay] {
          std::unique_lock guard(lock_);
          // The predicate also catches an end set before the wait began.
          if (!wake_.wait_for(guard, delay, [this] { return ended_; })) control.cancel();
      }) {}

DelayedCancel::~DelayedCancel() {
    {
        const std::lock_guard guard(lock_);
        ended_ = true;
    }
    wake_.notify_all();
    thread_.join();
}
