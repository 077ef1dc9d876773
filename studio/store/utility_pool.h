// Background threads for work that nobody waits for, such as the engine check. They run at utility priority, so
// the interface and a running engine come first. The application object drains the pool before it goes, so no
// task outlives it.
#pragma once

#include <functional>

namespace UtilityPool {

// Main thread only.
void start(std::function<void()> task);
// Returns once every task started so far has returned.
void waitForDone();

}  // namespace UtilityPool
