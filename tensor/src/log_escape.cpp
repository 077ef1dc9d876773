/*
 * Rewrites backslashes and ASCII control characters as visible escapes, so a value stays on one
 * log line. Escaping the backslash keeps a literal \n distinct from a newline.
 */
#include "tensor/log.h"

#include <cstdio>

namespace tensor {

std::string escape_log_value(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (const char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    // Holds four characters and the terminator: byte 0x1B becomes \x1B.
                    char hex[5];
                    std::snprintf(hex, sizeof hex, "\\x%02X", c);
                    out += hex;
                } else {
                    out += ch;
                }
        }
    }
    return out;
}

}  // namespace tensor
