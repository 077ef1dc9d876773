/*
 * Builds the store, window and sheet host that the sheet tests run on. open() writes a workspace,
 * starts a store from it and gives the host a factory, makeSheet(), which it calls when a store
 * flag asks for a sheet. Takes must be added to a workspace before open(), as the store reads what
 * was written.
 */
#include "sheet_host_fixture.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>

#include "store/engine_seam.h"
#include "ui/kit/placeholder_sheet.h"
#include "ui/sheets/export_sheet.h"
#include "ui/sheets/new_project_sheet.h"
#include "ui/sheets/queue_sheet.h"
#include "ui/sheets/setup_sheet.h"

namespace {

Sheet* makeSheet(SheetKind kind, StudioStore& store, const ViewPlatform& platform, QWidget* window) {
    switch (kind) {
        case SheetKind::setup: return new SetupSheet(store, window);
        case SheetKind::queue: return new QueueSheet(store, window);
        case SheetKind::exportAudio: return new ExportSheet(store, platform, window);
        case SheetKind::newProject: return new NewProjectSheet(store, window);
        default: return placeholderSheet(kind, store, window);
    }
}

}  // namespace

SheetHostFixture::~SheetHostFixture() {
    // The window goes before the store because its sheets hold a reference to that store.
    window.reset();
    store.reset();
    settle();
}

Workspace SheetHostFixture::narration(const QStringList& texts) {
    Workspace workspace = narrationWorkspace(texts);
    workspace.completedOnboarding = true;
    return workspace;
}

AudioTake SheetHostFixture::giveTake(Workspace& workspace, size_t segment) const {
    const VoiceProject& project = workspace.projects.front();
    Segment& owner = workspace.projects.front().segments.at(segment);
    // Text, voice and delivery are copied from their current values, so the take matches its
    // segment until one of them is edited.
    AudioTake take{.duration = 1, .text = owner.text, .voiceID = project.voiceID, .delivery = project.delivery};
    take.path = silentTake(take.id);
    owner.takes.push_back(take);
    owner.selectedTakeID = take.id;
    return take;
}

void SheetHostFixture::open(const Workspace& workspace, bool engineReady, bool readOnly) {
    window.reset();
    store.reset();
    // An earlier read-only open() may have left a folder here. It is cleared before writing, and
    // the backup file is removed after it, so mkpath() finds the name free.
    QDir(backupFile()).removeRecursively();
    writeWorkspace(workspace);
    QFile::remove(backupFile());
    // A folder where the backup goes makes writing the workspace back fail.
    if (readOnly) QDir().mkpath(backupFile());
    store = makeStore();
    // A mismatch returns early with no window or host, and current() then gives null.
    ASSERT_EQ(store->readOnly(), readOnly);
    store->dismissAlert();
    EngineSeam::setReady(*store, engineReady);
    EngineSeam::setChecking(*store, false);
    window = std::make_unique<QWidget>();
    window->resize(1000, 700);
    window->show();
    host = new SheetHost(*store, *window, [platform = views.platform()](SheetKind kind, StudioStore& s, QWidget* w) {
        return makeSheet(kind, s, platform, w);
    });
    settle();
}

void SheetHostFixture::clickHeaderClose() const {
    for (QAbstractButton* button : current()->findChildren<QAbstractButton*>()) {
        if (button->accessibleName() == QStringLiteral("Close dialog")) return QTest::mouseClick(button, Qt::LeftButton);
    }
    ADD_FAILURE() << "no close button";
}

void SheetHostFixture::press(Qt::Key key) const {
    // Falls back on the sheet itself when nothing in it has focus.
    QWidget* target = current()->focusWidget() ? current()->focusWidget() : current();
    QTest::keyClick(target, key);
}
