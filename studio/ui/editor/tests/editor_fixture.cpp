#include "editor_fixture.h"

#include "engine_install.h"
#include "store/engine_seam.h"

EditorFixture::EditorFixture() {
    linkEngine(assets(), QStringLiteral(FAKE_ENGINE));
    *fakes.active = false;
}

Workspace EditorFixture::narration(const QStringList& texts) { return narrationWorkspace(texts); }

AudioTake EditorFixture::takeWithFile(const QString& text, int age) const {
    // The age is taken off the clock: 3 gives a stamp 180 seconds back.
    AudioTake take{.created = fakes.now->addSecs(-60 * age), .duration = 1, .text = text};
    take.path = silentTake(take.id);
    return take;
}

std::unique_ptr<StudioStore> EditorFixture::storeOn(const Workspace& workspace, bool engineReady) const {
    writeWorkspace(workspace);
    auto store = makeStore();
    EngineSeam::setReady(*store, engineReady);
    EngineSeam::setChecking(*store, false);
    return store;
}
