// The environment an engine process starts with.
#pragma once

#include <QtGlobal>
#include <string>
#include <vector>

namespace EngineEnvironment {

inline constexpr const char* path = "/usr/bin:/bin:/usr/sbin:/sbin";

// The studio's own environment ("NAME=value" entries).
std::vector<std::string> current();

// The studio's environment without any loader variable ("LD_" or "DYLD_"), so nothing is injected into the engine,
// with a fixed PATH and OMP_NUM_THREADS set to cpuThreads (at least 1).
std::vector<std::string> forEngine(const std::vector<std::string>& studio, qint64 cpuThreads);

}  // namespace EngineEnvironment
