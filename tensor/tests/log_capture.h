// Collects the tensor library's log lines while alive.
#pragma once

#include <string>
#include <vector>

#include "tensor/log.h"

namespace tensor::test {

// The log callback holds a raw pointer to the object, so copying is deleted: a copy's destructor
// would clear the callback while the original still listens.
class LogCapture {
public:
    LogCapture() { log_set(&LogCapture::record, this); }
    ~LogCapture() { log_set(nullptr, nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines;

private:
    static void record(LogLevel, const char* text, void* user) {
        static_cast<LogCapture*>(user)->lines.emplace_back(text);
    }
};

}  // namespace tensor::test
