/*
 * Formats the message into an owned string, closing the argument list before the throw.
 */
#include "runtime_error.h"

#include <cstdarg>
#include <stdexcept>
#include <string>

#include "log_internal.h"

namespace lm {

void fail(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const std::string text = vformat(fmt, args);
    va_end(args);
    throw std::runtime_error(text);
}

}  // namespace lm
