// An engine and two small model files in a fixture's installed tree that pass the engine check, for tests that need
// the engine to be ready.
#pragma once

#include "bridge/engine_assets.h"

// Writes them at the places assets names and gives assets with a model table that matches them.
EngineAssets installEngine(EngineAssets assets);
