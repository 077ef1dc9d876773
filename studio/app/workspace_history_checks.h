// Workspace files of the first releases, the take history across projects, the store's take, segment and project
// operations in memory and on disk, and the built-in sample project.
#pragma once

#include <memory>

#include "app/check_list.h"
#include "bridge/engine_assets.h"
#include "model/local_library.h"

class StudioStore;

namespace WorkspaceHistoryChecks {

void compatibility(CheckList& list);
// Opens the history library in the test library and the suite store on it; the suite keeps the store for its
// later groups.
std::unique_ptr<StudioStore> historyAndEditing(const LocalLibrary& library, const EngineAssets& assets,
                                               CheckList& list);
void sampleProject(CheckList& list);

}  // namespace WorkspaceHistoryChecks
