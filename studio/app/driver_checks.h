// The self-test's own checks of scripts, workspace and audio, before the logic suite: chunking, file names, the
// workspace's round trip and backup, restart recovery, voice references, joining and MP3.
#pragma once

#include <QUuid>
#include <memory>

#include "app/check_list.h"
#include "bridge/engine_assets.h"
#include "model/local_library.h"

class StudioStore;

namespace DriverChecks {

struct Outcome {
    // The portable project and its one segment, which the real syntheses name in their jobs.
    QUuid projectID;
    QUuid segmentID;
    // The store of the restart check; the run keeps it until it ends.
    std::unique_ptr<StudioStore> restartStore;
};

// Writes the workspace and the recordings into the test library and leaves them there.
Outcome run(const LocalLibrary& library, const EngineAssets& assets, CheckList& list);

}  // namespace DriverChecks
