// What an unpacked release archive must hold before it may replace the installed tree.
#pragma once

#include <QString>

#include "store/app_update_info.h"

namespace StagedTree {

// The staging folder holds exactly one folder, fennimar-voice, made of folders and regular files only (tar creates
// symbolic links, and members it refuses are no reason for it to stop), none set-user-ID or set-group-ID and none
// writable by others, with the executables bin/fennimar-voice and libexec/fennimar-voice/tonewright and a
// share/fennimar-voice/Info.json naming the release's version and build. The walk reads names as bytes, so no name
// escapes it; a folder it cannot list or an entry it cannot examine refuses the tree. Throws std::runtime_error
// naming the first fault.
void check(const QString& staging, const AppUpdateInfo& release);

}  // namespace StagedTree
