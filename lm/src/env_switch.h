// Switches of expert streaming and its diagnostics, taken from the environment.
#pragma once

namespace lm {

// On when the variable is set and its first character is neither NUL nor '0'. Read at each call;
// a switch read once per process keeps the answer in a function-local static.
bool env_switch(const char* name);

}  // namespace lm
