// Engines and model files in a fixture's installed tree: a placeholder pair that passes the engine check, an engine
// built for the tests, and the tiny models.
#pragma once

#include <QString>

#include "bridge/engine_assets.h"

// Writes a placeholder engine and two small model files at the places assets names and gives assets with a model
// table that matches them.
EngineAssets installEngine(EngineAssets assets);

// Links program (the bridge's stand-in engine or the built tonewright) in place of the tree's engine.
void linkEngine(const EngineAssets& assets, const QString& program);

// Writes the tiny model pair with maker (make-test-models) under the bundled names; gives assets with a model table
// that matches them.
EngineAssets installTinyModels(EngineAssets assets, const QString& maker);
