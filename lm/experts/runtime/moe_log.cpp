#include "moe_log.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "log_internal.h"

namespace lm {

namespace {

constexpr size_t kMaxText = 767;

// Cuts text to kMaxText bytes, back to the start of a UTF-8 sequence so the line stays valid text.
void cut(std::string& text) {
    if (text.size() <= kMaxText) return;
    size_t end = kMaxText;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
}

}  // namespace

void moe_log(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string text = vformat(fmt, args);
    va_end(args);
    cut(text);
    std::fprintf(stderr, "[moe-ssd] %s\n", text.c_str());
    std::fflush(stderr);
    LM_LOG_INFO("[moe-ssd] %s", text.c_str());
}

}  // namespace lm
