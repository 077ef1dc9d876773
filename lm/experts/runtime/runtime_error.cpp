#include "runtime_error.h"

#include <cstdarg>
#include <cstdio>
#include <stdexcept>

namespace lm {

void fail(const char* fmt, ...) {
    char text[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    throw std::runtime_error(text);
}

}  // namespace lm
