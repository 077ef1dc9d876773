// The voice-cloning wizard presented by the sheet host over a window, as the studio root does, on a real store over
// the fixture's library with the fake microphone and speakers and scripted file panels.
#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <ostream>

#include "audio/voice_recorder.h"
#include "ui/kit/sheet_host.h"
#include "ui/sheets/voice_wizard.h"
#include "ui/sheets/wizard_details_stage.h"
#include "ui/sheets/wizard_reference_stage.h"
#include "ui_fakes.h"
#include "ui_fixture.h"

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

class WizardFixture : public UiFixture {
protected:
    ~WizardFixture() override;

    // Starts the store on one project "Narration", onboarding completed, in the interface language; read-only when
    // the workspace cannot be written back.
    void start(const QString& language = QStringLiteral("en"), bool readOnly = false);
    // Sets the wizard's flag and answers the sheet the host shows for it.
    VoiceWizard* open();
    // The sheet on screen, if any.
    VoiceWizard* wizard() const;

    // A 48 kHz tone of that length in the temporary folder.
    QString recording(const QString& name, double seconds) const;
    // A file named like a recording that holds no audio.
    QString unreadableFile() const;
    // Imports through the scripted panel, which answers with the path once the event loop turns.
    void importReference(const QString& path);
    // From stage 0 to stage 2 over the given reference, with consent ticked.
    void reachDetails(const QString& path);

    void click(QAbstractButton* button) const;
    void closeFromHeader() const;

    FakeViews views;
    std::unique_ptr<StudioStore> store;
    std::unique_ptr<QWidget> window;
    SheetHost* host = nullptr;
};
