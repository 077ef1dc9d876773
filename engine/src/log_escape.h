// Values echoed in log lines, escaped so that no value can start or fake a line of its own.
#pragma once

#include <string>

// Backslash, line feed, carriage return and tab as "\\", "\n", "\r" and "\t"; other bytes below
// 0x20 and 0x7F as "\xHH" (upper-case hex); everything else, UTF-8 included, unchanged.
std::string escape_log_value(const std::string& value);
