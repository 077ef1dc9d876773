// Expert streaming's refusals and failures: std::runtime_error with a printf-formatted message.
#pragma once

namespace lm {

[[noreturn]] void fail(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace lm
