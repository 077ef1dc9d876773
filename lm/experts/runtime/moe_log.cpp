#include "moe_log.h"

#include <cstdarg>
#include <cstdio>

#include "log_internal.h"

namespace lm {

void moe_log(const char* fmt, ...) {
    char text[768];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    std::fprintf(stderr, "[moe-ssd] %s\n", text);
    std::fflush(stderr);
    LM_LOG_INFO("[moe-ssd] %s", text);
}

}  // namespace lm
