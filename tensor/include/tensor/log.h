// The tensor library's log: warnings and errors, one whole line each.
#pragma once

#include <cstdarg>
#include <string>

namespace tensor {

enum class LogLevel : int { NONE = 0, DEBUG = 1, INFO = 2, WARN = 3, ERROR = 4, CONT = 5 };

using LogCallback = void (*)(LogLevel level, const char* text, void* user_data);

// Installs the callback; null restores the default, which writes to the error stream and flushes.
void log_set(LogCallback callback, void* user_data);

void log_error(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void log_warn(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// A value echoed in a log line, escaped so that it can neither start nor fake a line of its own:
// backslash, line feed, carriage return and tab as "\\", "\n", "\r" and "\t"; other bytes below 0x20
// and 0x7F as "\xHH" (upper-case hex); everything else, UTF-8 included, unchanged.
std::string escape_log_value(const std::string& value);

}  // namespace tensor
