/*
 * Keeps one atomic flag for the whole process, so it can be set and read from different threads.
 */
#include "store/automatic_update_checks.h"

#include <atomic>

namespace {

std::atomic<bool> checksSuppressed = false;

}  // namespace

void AutomaticUpdateChecks::setSuppressed(bool suppressed) { checksSuppressed = suppressed; }

bool AutomaticUpdateChecks::suppressed() { return checksSuppressed; }
