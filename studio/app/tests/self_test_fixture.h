// The self-test run in process on the fixture's installed tree, its output captured line by line.
#pragma once

#include <QJsonObject>
#include <QStringList>
#include <optional>

#include "app/launch_mode.h"
#include "store_fixture.h"

// What one run printed, line by line, and the description of what it threw.
struct SelfTestRun {
    QStringList lines;
    std::optional<QString> failure;
};

class SelfTestFixture : public StoreFixture {
protected:
    // The folder named after --self-test.
    QString root() const { return path(QStringLiteral("checks")); }
    QString reportFile() const { return root() + QStringLiteral("/verification.json"); }
    QJsonObject report() const;
    // The test libraries in root, by name.
    QStringList testLibraries() const;

    SelfTestRun run(const SelfTestOptions& options, const EngineAssets& assets) const;
    // The real-generation checks alone, in a test library of the root.
    SelfTestRun runGeneration(const EngineAssets& assets) const;
    // The installed tree with the stand-in engine following commands in every run.
    EngineAssets fakeEngine(const QString& commands);
};

// Lines that start with "PASS ", without the prefix.
QStringList passLines(const QStringList& lines);
