/*
 * Drives the real voice wizard the way a user would, by mouse clicks and queued file answers, over
 * a store written to disk beforehand. start() builds the store, the window and the sheet host, and
 * has to come before the other helpers that use them. open() then raises the wizard, and the
 * helpers that click inside it rely on wizard() not being null.
 */
#include "wizard_fixture.h"

#include <QAbstractButton>
#include <QDir>

#include "audio/tests/test_signals.h"

WizardFixture::~WizardFixture() {
    // The window goes while the store is still alive, because an open wizard keeps a reference to
    // the store.
    window.reset();
    store.reset();
}

void WizardFixture::start(const QString& language, bool readOnly) {
    Workspace workspace = narrationWorkspace({QStringLiteral("Hello there.")});
    workspace.completedOnboarding = true;
    workspace.language = language;
    writeWorkspace(workspace);
    // A folder where the backup goes makes writing the workspace back fail.
    if (readOnly) QDir().mkpath(backupFile());
    store = makeStore();
    ASSERT_EQ(store->readOnly(), readOnly);
    window = std::make_unique<QWidget>();
    // The window counts as shown, so visibility and layout behave as usual, but nothing appears on
    // the display.
    window->setAttribute(Qt::WA_DontShowOnScreen);
    window->resize(1000, 800);
    window->show();
    host = new SheetHost(*store, *window, [this](SheetKind, StudioStore& s, QWidget* parent) -> Sheet* {
        return new VoiceWizard(s, views.platform(), 0, parent);
    });
    settle();
}

VoiceWizard* WizardFixture::open() {
    store->setVoiceWizardVisible(true);
    settle();
    return wizard();
}

VoiceWizard* WizardFixture::wizard() const { return qobject_cast<VoiceWizard*>(host->current()); }

QString WizardFixture::recording(const QString& name, double seconds) const {
    const QString file = path(name);
    TestSignals::writeWav(file, TestSignals::sine(48000, 220, 0.3f, seconds));
    return file;
}

QString WizardFixture::unreadableFile() const {
    const QString file = path(QStringLiteral("notes.wav"));
    TestSignals::writeBytes(file, "not a recording");
    return file;
}

void WizardFixture::importReference(const QString& file) {
    // The answer is queued before the click that asks for it. The wait ends once the wizard has
    // taken the path as its source.
    views.filePanels->answers.push_back(file);
    click(wizard()->referenceStage()->importButton());
    ASSERT_TRUE(waitUntil([&] { return wizard()->source() == file; }));
}

void WizardFixture::reachDetails(const QString& file) {
    // Expects the wizard at stage 0. The import between the two clicks is what lets the second one
    // pass, since stage 1 refuses to go on without a source.
    click(wizard()->continueButton());
    importReference(file);
    click(wizard()->continueButton());
    wizard()->detailsStage()->permissionBox()->setChecked(true);
    ASSERT_EQ(wizard()->stage(), 2);
}

void WizardFixture::click(QAbstractButton* button) const {
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
}

void WizardFixture::closeFromHeader() const {
    for (QAbstractButton* button : wizard()->findChildren<QAbstractButton*>()) {
        if (button->accessibleName() == QLatin1String("Close dialog")) return click(button);
    }
    ADD_FAILURE() << "no header close button";
}
