// Collects the language-model library's log lines while alive.
#pragma once

#include <string>
#include <vector>

#include "lm/lm.h"

namespace lm::test {

struct LogCapture {
    std::vector<std::string> lines;
    LogCapture() {
        lm::log_set([](lm::LogLevel, const char* text, void* user) {
            static_cast<LogCapture*>(user)->lines.emplace_back(text);
        }, this);
    }
    ~LogCapture() { lm::log_set(nullptr, nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The first line holding text, or "".
    std::string find(const std::string& text) const {
        for (const auto& l : lines) {
            if (l.find(text) != std::string::npos) return l;
        }
        return "";
    }
    bool contains(const std::string& text) const { return !find(text).empty(); }
};

}  // namespace lm::test
