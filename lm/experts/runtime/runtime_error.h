// The slot runtime's failures: std::runtime_error with a printf-formatted message.
#pragma once

namespace lm {

[[noreturn]] void fail(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace lm
