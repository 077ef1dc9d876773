// Removing a staging folder that a refused archive may have filled with names that are not UTF-8 and with folders
// the user cannot read or search.
#pragma once

#include <QString>

namespace TreeRemoval {

// Removes the path and, for a folder, everything in it, on byte names and at any depth, making each folder the user
// owns readable, writable and searchable before descending. Never follows a symbolic link. Whatever cannot be removed
// stays.
void remove(const QString& path);

}  // namespace TreeRemoval
