// Which library the studio opens.
#pragma once

#include <QString>
#include <optional>

namespace StudioLibrary {

// $FENNIMAR_LIBRARY when it is set; nothing means the default folder of LocalLibrary.
std::optional<QString> chosenRoot();

}  // namespace StudioLibrary
