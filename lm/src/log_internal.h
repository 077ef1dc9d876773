// Lines of the library log (the loader's and the context's), one whole line per call.
#pragma once

#include <cstdarg>
#include <string>

#include "lm/lm.h"

namespace lm {

// printf's formatting into a string of whatever length it takes.
std::string vformat(const char* fmt, va_list args);

void library_log_line(LogLevel level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

#define LM_LOG_ERROR(...) ::lm::library_log_line(::lm::LogLevel::ERROR, __VA_ARGS__)
#define LM_LOG_WARN(...) ::lm::library_log_line(::lm::LogLevel::WARN, __VA_ARGS__)
#define LM_LOG_INFO(...) ::lm::library_log_line(::lm::LogLevel::INFO, __VA_ARGS__)
#define LM_LOG_DEBUG(...) ::lm::library_log_line(::lm::LogLevel::DEBUG, __VA_ARGS__)

}  // namespace lm
