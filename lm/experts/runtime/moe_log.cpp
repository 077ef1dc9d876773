#include "moe_log.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "log_internal.h"

namespace lm {

void moe_log(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const std::string text = vformat(fmt, args);
    va_end(args);
    std::fprintf(stderr, "[moe-ssd] %s\n", text.c_str());
    std::fflush(stderr);
    LM_LOG_INFO("[moe-ssd] %s", text.c_str());
}

}  // namespace lm
