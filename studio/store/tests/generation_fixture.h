// Stores whose jobs run through the bridge's stand-in engine, on a workspace of one selected narration.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "store_fixture.h"

class GenerationFixture : public StoreFixture {
protected:
    GenerationFixture() {
        QDir().mkpath(QFileInfo(assets().executable()).absolutePath());
        QFile::link(QStringLiteral(FAKE_ENGINE), assets().executable());
        *fakes.active = false;
    }
    ~GenerationFixture() override { qunsetenv("FAKE_ENGINE"); }

    // The stand-in engine's commands for every run from now on; see the bridge's fake_engine.cpp.
    static void script(const QString& commands) { qputenv("FAKE_ENGINE", commands.toUtf8()); }

    // One project "Narration" with a segment per text, named "Part 1", "Part 2", ...; the first one is selected.
    static Workspace narration(const QStringList& texts) {
        Workspace w;
        VoiceProject project;
        project.name = QStringLiteral("Narration");
        project.segments.clear();
        for (const QString& text : texts) {
            project.segments.push_back(
                Segment{.name = QStringLiteral("Part %1").arg(project.segments.size() + 1), .text = text});
        }
        w.selectedProject = project.id;
        w.selectedSegment = project.segments.front().id;
        w.projects = {std::move(project)};
        return w;
    }

    std::unique_ptr<StudioStore> readyStore(const Workspace& workspace) const {
        writeWorkspace(workspace);
        auto store = makeStore();
        store->setEngineReady(true);
        store->setEngineChecking(false);
        return store;
    }

    // Runs the event loop until no job is queued or running.
    static bool settle(const StudioStore& store, int timeoutMs = 20000) {
        return waitUntil([&] { return store.pendingCount() == 0; }, timeoutMs);
    }

    static const Segment& segmentAt(const StudioStore& store, size_t index) {
        return store.workspace().projects.front().segments.at(index);
    }
};
