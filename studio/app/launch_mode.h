// What the process does, decided from its command line alone, before any Qt object exists.
#pragma once

#include <string>
#include <vector>

// What the self-test does beside its checks, from flags anywhere on the command line.
struct SelfTestOptions {
    bool generation = false;  // "--generate": real syntheses with the engine
    bool skipAssets = false;  // "--skip-assets": the model files are not verified

    bool operator==(const SelfTestOptions&) const = default;
};

struct LaunchMode {
    enum class Kind { window, selfTest, preview };

    Kind kind = Kind::window;
    // The folder that followed the flag, as written: relative paths are the working folder's.
    std::string folder;
    SelfTestOptions selfTest;

    bool operator==(const LaunchMode&) const = default;

    // arguments[0] is the program. The first "--self-test" followed by anything wins, then the first
    // "--render-preview" followed by anything; otherwise the window, whatever else the line holds.
    static LaunchMode resolve(const std::vector<std::string>& arguments);
};
