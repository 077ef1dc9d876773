// Unpacking a verified release archive beside the installed tree, where the helper can swap it in by renames.
#pragma once

#include <QString>

#include "store/app_update_info.h"
#include "store/system_info.h"

namespace UpdateStaging {

// Makes <parent of installRoot>/.fennimar-voice-update-XXXXXX (the same file system, so the swap is atomic), lists
// the archive, asks for 1.2 times its unpacked size there, unpacks it with tar and checks the tree. Answers the
// staging folder. Throws std::exception with the reason; the staging folder is gone by then.
QString unpack(const QString& archive, const AppUpdateInfo& release, const QString& installRoot,
               const SystemInfo& system);

}  // namespace UpdateStaging
