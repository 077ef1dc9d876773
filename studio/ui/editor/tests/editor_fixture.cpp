#include "editor_fixture.h"

#include "engine_install.h"

EditorFixture::EditorFixture() {
    linkEngine(assets(), QStringLiteral(FAKE_ENGINE));
    *fakes.active = false;
}

Workspace EditorFixture::narration(const QStringList& texts) { return narrationWorkspace(texts); }

AudioTake EditorFixture::takeWithFile(const QString& text, int age) const {
    AudioTake take{.created = fakes.now->addSecs(-60 * age), .duration = 1, .text = text};
    take.path = silentTake(take.id);
    return take;
}

std::unique_ptr<StudioStore> EditorFixture::storeOn(const Workspace& workspace, bool engineReady) const {
    writeWorkspace(workspace);
    auto store = makeStore();
    store->setEngineReady(engineReady);
    store->setEngineChecking(false);
    return store;
}
