// Stores whose jobs run through the bridge's stand-in engine, on a workspace of one selected narration.
#pragma once

#include <QStringList>

#include "engine_install.h"
#include "store/engine_seam.h"
#include "store_fixture.h"

class GenerationFixture : public StoreFixture {
protected:
    GenerationFixture() {
        linkEngine(assets(), QStringLiteral(FAKE_ENGINE));
        *fakes.active = false;
    }

    static Workspace narration(const QStringList& texts) { return narrationWorkspace(texts); }

    std::unique_ptr<StudioStore> readyStore(const Workspace& workspace) const {
        writeWorkspace(workspace);
        auto store = makeStore();
        EngineSeam::setReady(*store, true);
        EngineSeam::setChecking(*store, false);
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
