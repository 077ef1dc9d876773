/*
 * Works on plain "NAME=value" strings: current() copies the process's own list, and forEngine()
 * filters a given list before appending its own entries, so PATH and OMP_NUM_THREADS each occur
 * once.
 */
#include "bridge/engine_environment.h"

#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <string_view>

namespace EngineEnvironment {

namespace {

// The equals sign makes those two names match exactly, so PATH_INFO=x stays, while the loader
// prefixes match any longer name.
bool isReplaced(std::string_view entry) {
    return entry.starts_with("LD_") || entry.starts_with("DYLD_") || entry.starts_with("PATH=") ||
           entry.starts_with("OMP_NUM_THREADS=");
}

}  // namespace

std::vector<std::string> current() {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) entries.emplace_back(*entry);
    return entries;
}

std::vector<std::string> forEngine(const std::vector<std::string>& studio, qint64 cpuThreads) {
    std::vector<std::string> entries;
    std::copy_if(studio.begin(), studio.end(), std::back_inserter(entries),
                 [](const std::string& entry) { return !isReplaced(entry); });
    entries.push_back(std::string("PATH=") + path);
    entries.push_back("OMP_NUM_THREADS=" + std::to_string(std::max<qint64>(cpuThreads, 1)));
    return entries;
}

}  // namespace EngineEnvironment
