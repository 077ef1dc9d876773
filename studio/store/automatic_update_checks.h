// The process-wide switch over the update checker's automatic checks. The command-line modes turn the checks off
// before they create a store, so that rendering or testing never reaches the network; nothing is saved.
#pragma once

namespace AutomaticUpdateChecks {

// Off: no check runs unless the user asks for one, whatever the workspace says. On by default.
void setSuppressed(bool suppressed);
bool suppressed();

}  // namespace AutomaticUpdateChecks
