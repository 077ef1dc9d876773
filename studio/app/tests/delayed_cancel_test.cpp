#include "app/delayed_cancel.h"

#include <gtest/gtest.h>

#include "bridge/job_control.h"
#include "store_fixture.h"

namespace {

using namespace std::chrono_literals;

TEST(DelayedCancelTest, CancelsAfterItsDelayAndNeverOnceItIsGone) {
    JobControl control;
    {
        const DelayedCancel cancel(control, 10ms);
        EXPECT_TRUE(waitUntil([&] { return control.isCancelled(); }));
    }
    JobControl early;
    // Gone long before its hour: it joins at once and cancels nothing, so the control may go right after it.
    { const DelayedCancel cancel(early, 1h); }
    EXPECT_FALSE(early.isCancelled());
}

}  // namespace
