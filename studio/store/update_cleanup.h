// What earlier runs of the update checker left behind, removed when the studio starts.
#pragma once

#include <QString>

namespace UpdateCleanup {

// In the updates folder: unfinished downloads, helper folders and archives of releases not newer than the running
// version. Beside the installed tree: staging folders untouched for an hour, which no helper still waits to use.
// Whatever cannot be removed stays.
void removeLeftovers(const QString& updatesFolder, const QString& installRoot, const QString& currentVersion);

}  // namespace UpdateCleanup
