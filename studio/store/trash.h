// Moving files the user removes to the desktop's Trash, where they can still be recovered.
#pragma once

#include <QString>
#include <optional>

namespace Trash {

// Nothing when the file or folder went to the Trash, else the system's reason (a missing file gives
// "No such file or directory").
std::optional<QString> move(const QString& path);

}  // namespace Trash
