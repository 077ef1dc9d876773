#include "editor_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "audio/audio_files.h"
#include "model/json_codec.h"

EditorFixture::EditorFixture() {
    QDir().mkpath(QFileInfo(assets().executable()).absolutePath());
    QFile::link(QStringLiteral(FAKE_ENGINE), assets().executable());
    *fakes.active = false;
}

EditorFixture::~EditorFixture() { qunsetenv("FAKE_ENGINE"); }

void EditorFixture::script(const QString& commands) { qputenv("FAKE_ENGINE", commands.toUtf8()); }

Workspace EditorFixture::narration(const QStringList& texts) { return narrationWorkspace(texts); }

AudioTake EditorFixture::takeWithFile(const QString& text, int age) const {
    AudioTake take{.created = fakes.now->addSecs(-60 * age), .duration = 1, .text = text};
    take.path = QStringLiteral("Jobs/%1/take.wav").arg(JsonForm::uuidString(take.id));
    const QString file = library().url(take.path);
    QDir().mkpath(QFileInfo(file).absolutePath());
    AudioFiles::generateSilence(file, 1);
    return take;
}

std::unique_ptr<StudioStore> EditorFixture::storeOn(const Workspace& workspace, bool engineReady) const {
    writeWorkspace(workspace);
    auto store = makeStore();
    store->setEngineReady(engineReady);
    store->setEngineChecking(false);
    return store;
}
