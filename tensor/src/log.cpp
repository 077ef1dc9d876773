/*
 * Formats messages and passes them to one process-wide callback, stderr by default. Formatting
 * happens before the lock is taken; the mutex then covers the callback, so lines from several
 * threads do not interleave, and a callback must not log or call log_set itself.
 */
#include "tensor/log.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace tensor {

namespace {

void default_callback(LogLevel, const char* text, void*) {
    std::fputs(text, stderr);
    std::fflush(stderr);
}

struct LogState {
    std::mutex mutex;
    LogCallback callback = default_callback;
    void* user_data = nullptr;
};

LogState& state() {
    static LogState s;
    return s;
}

void emit(LogLevel level, const char* fmt, va_list args) {
    // The first vsnprintf only measures and uses up its argument list, so it gets a copy and args
    // remains for the second.
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string line(n > 0 ? size_t(n) : 0, '\0');
    if (n > 0) std::vsnprintf(line.data(), line.size() + 1, fmt, args);
    if (line.empty() || line.back() != '\n') line.push_back('\n');
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    s.callback(level, line.c_str(), s.user_data);
}

}  // namespace

void log_set(LogCallback callback, void* user_data) {
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    s.callback = callback ? callback : default_callback;
    // The default callback gets no user_data.
    s.user_data = callback ? user_data : nullptr;
}

void log_error(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    emit(LogLevel::ERROR, fmt, args);
    va_end(args);
}

void log_warn(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    emit(LogLevel::WARN, fmt, args);
    va_end(args);
}

}  // namespace tensor
