// The engine's own logger: printf-style lines to the error stream, exactly as formatted.
#pragma once

namespace lm {

struct CommonLog;

// The process logger.
CommonLog* log_main();
// Returns once every earlier line is written and flushed.
void log_flush(CommonLog* log);
// Lines print when their level (error 1, warning 2, information 3, debug 4) <= threshold (default 3).
void log_set_verbosity_thold(int verbosity);

void log_err(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void log_wrn(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void log_inf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void log_dbg(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace lm
