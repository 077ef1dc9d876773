#include "app/launch_mode.h"

#include <algorithm>

namespace {

// The first occurrence of flag after the program, or the end.
std::vector<std::string>::const_iterator firstOf(const std::vector<std::string>& arguments, const std::string& flag) {
    return std::find(arguments.begin() + std::min<size_t>(1, arguments.size()), arguments.end(), flag);
}

// The argument after the first occurrence of flag, when there is one.
const std::string* folderAfter(const std::vector<std::string>& arguments, const std::string& flag) {
    const auto found = firstOf(arguments, flag);
    if (found == arguments.end() || found + 1 == arguments.end()) return nullptr;
    return &*(found + 1);
}

bool holds(const std::vector<std::string>& arguments, const std::string& flag) {
    return firstOf(arguments, flag) != arguments.end();
}

}  // namespace

LaunchMode LaunchMode::resolve(const std::vector<std::string>& arguments) {
    if (const std::string* folder = folderAfter(arguments, "--self-test")) {
        return {Kind::selfTest, *folder, {holds(arguments, "--generate"), holds(arguments, "--skip-assets")}};
    }
    if (const std::string* folder = folderAfter(arguments, "--render-preview")) return {Kind::preview, *folder};
    return {};
}
