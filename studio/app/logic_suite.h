// The logic suite of the self-test: the studio's own logic without the engine, in fourteen groups of checks in a
// fixed order. Its fixtures stay in the test library.
#pragma once

#include "app/check_list.h"
#include "bridge/engine_assets.h"
#include "model/local_library.h"

namespace LogicSuite {

// assets only open the suite store; the engine is never started.
void run(const LocalLibrary& library, const EngineAssets& assets, CheckList& list);

}  // namespace LogicSuite
