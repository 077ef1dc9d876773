#include "app/launch_mode.h"

#include <algorithm>

namespace {

// The argument after the first occurrence of flag, when there is one.
const std::string* folderAfter(const std::vector<std::string>& arguments, const std::string& flag) {
    const auto found = std::find(arguments.begin() + std::min<size_t>(1, arguments.size()), arguments.end(), flag);
    if (found == arguments.end() || found + 1 == arguments.end()) return nullptr;
    return &*(found + 1);
}

}  // namespace

LaunchMode LaunchMode::resolve(const std::vector<std::string>& arguments) {
    if (const std::string* folder = folderAfter(arguments, "--self-test")) {
        const bool generation =
            std::find(arguments.begin() + 1, arguments.end(), std::string("--generate")) != arguments.end();
        return {Kind::selfTest, *folder, generation};
    }
    if (const std::string* folder = folderAfter(arguments, "--render-preview")) return {Kind::preview, *folder};
    return {};
}
