// Opening a file the studio reads from a path it was given. Only a regular file is opened: reading a FIFO or a
// device could wait for ever or never end. The open itself never waits, and the type is checked on the open
// descriptor, so the path cannot be swapped between the check and the reading.
#pragma once

#include <QString>

#include "model/unique_fd.h"

namespace RegularFile {

// Read-only and closed on exec. Throws std::system_error "Could not open PATH" with the system's reason, or with
// "Is a directory" or "Not a regular file".
UniqueFd openForReading(const QString& path);

}  // namespace RegularFile
