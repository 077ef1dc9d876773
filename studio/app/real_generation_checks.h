// Three syntheses with the installed engine through the studio's bridge: a plain one, one conditioned on a
// reference made from the first, and one cancelled while it runs.
#pragma once

#include <QUuid>

#include "app/check_list.h"
#include "bridge/engine_assets.h"
#include "model/local_library.h"

namespace RealGenerationChecks {

// The jobs name the portable project and its segment. The captions of the first two go to the list's output.
void run(const LocalLibrary& library, const EngineAssets& assets, const QUuid& projectID, const QUuid& segmentID,
         CheckList& list);

}  // namespace RealGenerationChecks
