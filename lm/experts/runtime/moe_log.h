// The slot runtime's log: every line goes to the error stream with the "[moe-ssd] " prefix and to
// the library's logger at information level. Text longer than 767 bytes is cut, so a long path
// cannot make one line unbounded.
#pragma once

namespace lm {

void moe_log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace lm
