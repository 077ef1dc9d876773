// The installation self-test: a fresh test library in the named folder, the model verification, every check in
// its fixed order with a PASS line each, verification.json and the closing line.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdio>

#include "bridge/engine_assets.h"

namespace InstallationTests {

// root: the folder, made with its parents when missing; arguments: the command line, read for "--skip-assets";
// generation adds the real syntheses. Throws the first failure; the report is then not written and an earlier
// one stays. The test library "run-<UUID>" in root is never deleted.
void run(const QString& root, bool generation, const QStringList& arguments, const EngineAssets& assets,
         std::FILE* out = stdout);

}  // namespace InstallationTests
