/*
 * Runs escape_log_value over a table of values and compares each result with the exact text
 * expected in the log.
 */
#include <gtest/gtest.h>

#include <string>

#include "tensor/log.h"

namespace {

TEST(LogEscape, ControlCharactersCannotStartALine) {
    struct Case {
        std::string value;
        std::string echoed;
    };
    // The explicit length 4 keeps the zero byte that a plain literal would end at. Bytes from 0x80
    // up pass unchanged, even where they are not valid UTF-8, as with FF 80.
    const Case cases[] = {
        {"plain text, \"quoted\"", "plain text, \"quoted\""},
        {"a\\b", "a\\\\b"},
        {"one\nAudio: 1.00s", "one\\nAudio: 1.00s"},
        {"cr\rtab\t", "cr\\rtab\\t"},
        {std::string("nul\0", 4), "nul\\x00"},
        {"\x01\x1b[2K\x1f", "\\x01\\x1B[2K\\x1F"},  // upper-case hex digits
        {"del\x7f", "del\\x7F"},
        {"\\n", "\\\\n"},  // an escaped form in the value stays tellable from a real line feed
        {"Gr\xC3\xBC\xC3\x9F \xE2\x80\x94 \xE4\xBD\xA0", "Gr\xC3\xBC\xC3\x9F \xE2\x80\x94 \xE4\xBD\xA0"},
        {"\xFF\x80", "\xFF\x80"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(tensor::escape_log_value(c.value), c.echoed) << ::testing::PrintToString(c.value);
}

}  // namespace
