/*
 * Formats and writes two separate logs, each with its own mutex and state. Library lines go to a
 * replaceable callback and get a closing newline; common lines go straight to stderr as formatted,
 * if their level is within the verbosity. Both format through vformat before taking their lock.
 */
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "lm/common_log.h"
#include "lm/lm.h"
#include "log_internal.h"

namespace lm {

namespace {

void default_callback(LogLevel, const char* text, void*) {
    std::fputs(text, stderr);
    std::fflush(stderr);
}

struct LibraryLog {
    std::mutex mutex;
    LogCallback callback = default_callback;
    void* user_data = nullptr;
};

LibraryLog& library_log() {
    static LibraryLog log;
    return log;
}

}  // namespace

std::string vformat(const char* fmt, va_list args) {
    // The first pass, which only measures, uses up its argument list, so it works on a copy and
    // leaves args for the second.
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n <= 0) return {};
    std::string text(size_t(n), '\0');
    std::vsnprintf(text.data(), text.size() + 1, fmt, args);
    return text;
}

void log_set(LogCallback callback, void* user_data) {
    LibraryLog& log = library_log();
    std::lock_guard lock(log.mutex);
    // A null callback restores stderr output and drops user_data with it.
    log.callback = callback ? callback : default_callback;
    log.user_data = callback ? user_data : nullptr;
}

void library_log_line(LogLevel level, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string text = vformat(fmt, args);
    va_end(args);
    if (text.empty() || text.back() != '\n') text.push_back('\n');
    LibraryLog& log = library_log();
    // The lock is held during the callback, so a callback must not log through library_log_line or
    // call log_set: the mutex is not recursive.
    std::lock_guard lock(log.mutex);
    log.callback(level, text.c_str(), log.user_data);
}

struct CommonLog {
    std::mutex mutex;
    int verbosity = 3;
};

CommonLog* log_main() {
    static CommonLog log;
    return &log;
}

void log_flush(CommonLog* log) {
    std::lock_guard lock(log->mutex);
    std::fflush(stderr);
}

void log_set_verbosity_thold(int verbosity) {
    CommonLog* log = log_main();
    std::lock_guard lock(log->mutex);
    log->verbosity = verbosity;
}

namespace {

void common_line(int level, const char* fmt, va_list args) {
    CommonLog* log = log_main();
    const std::string text = vformat(fmt, args);
    std::lock_guard lock(log->mutex);
    if (level > log->verbosity || text.empty()) return;
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

#define LM_COMMON_LOG(name, level)        \
    void name(const char* fmt, ...) {     \
        va_list args;                     \
        va_start(args, fmt);              \
        common_line(level, fmt, args);    \
        va_end(args);                     \
    }

// Lower levels are more severe: at the initial verbosity 3, errors, warnings and info are written
// and debug is dropped.
LM_COMMON_LOG(log_err, 1)
LM_COMMON_LOG(log_wrn, 2)
LM_COMMON_LOG(log_inf, 3)
LM_COMMON_LOG(log_dbg, 4)

#undef LM_COMMON_LOG

}  // namespace lm
