// The temporary files a save interrupted by a crash or kill -9 leaves in the library.
#pragma once

class LocalLibrary;

namespace LibraryLeftovers {

// Removes .workspace.json.XXXXXX in the root and .previous-workspace.json.XXXXXX in Backups, the names the
// workspace's atomic writes give their temporary files. Only for the holder of the library's lock: another studio's
// save may be writing one of them. Whatever cannot be removed stays.
void remove(const LocalLibrary& library);

}  // namespace LibraryLeftovers
