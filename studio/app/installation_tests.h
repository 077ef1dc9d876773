// The installation self-test: a fresh test library in the named folder, the model verification, every check in
// its fixed order with a PASS line each, verification.json and the closing line.
#pragma once

#include <QString>
#include <cstdio>

#include "app/launch_mode.h"
#include "bridge/engine_assets.h"

namespace InstallationTests {

// root: the folder, made with its parents when missing. Throws the first failure; the report is then not written
// and an earlier one stays. The test library "run-<UUID>" in root is never deleted.
void run(const QString& root, const SelfTestOptions& options, const EngineAssets& assets, std::FILE* out = stdout);

}  // namespace InstallationTests
