// Sheets presented as the studio window presents them: a real store on the fixture's library, a window whose sheet
// host builds the first-run, new-project, queue and export sheets from the store's flags, and the scripted file
// panels. Takes are given real WAV files in the library.
#pragma once

#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <memory>
#include <ostream>

#include "ui/kit/sheet_host.h"
#include "ui_fakes.h"
#include "ui_fixture.h"

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

class SheetHostFixture : public UiFixture {
protected:
    ~SheetHostFixture() override;

    // One project "Narration" with a segment per text, the first selected, onboarding completed.
    static Workspace narration(const QStringList& texts);
    // The segment of that index in the first project gets a selected take, current for it, with a second of silence.
    AudioTake giveTake(Workspace& workspace, size_t segment) const;

    // Writes the workspace, opens a store on it and a window with its sheet host. Read-only: the store cannot write
    // the workspace back.
    void open(const Workspace& workspace, bool engineReady = true, bool readOnly = false);
    // Sets the flag and lets the host present the sheet.
    template <typename T>
    T* present(void (StudioStore::*setFlag)(bool)) {
        (store.get()->*setFlag)(true);
        settle();
        auto* sheet = qobject_cast<T*>(host->current());
        if (sheet) {
            EXPECT_TRUE(QTest::qWaitForWindowActive(sheet));
        }
        return sheet;
    }
    Sheet* current() const { return host ? host->current() : nullptr; }

    // The one widget of that type and object name in the sheet on screen.
    template <typename T>
    T* find(const QString& name) const {
        if (!current()) return nullptr;
        const QList<T*> found = current()->findChildren<T*>(name);
        return found.size() == 1 ? found.front() : nullptr;
    }
    void clickHeaderClose() const;
    // A key pressed where the sheet's focus is.
    void press(Qt::Key key) const;


    FakeViews views;
    std::unique_ptr<StudioStore> store;
    std::unique_ptr<QWidget> window;
    QPointer<SheetHost> host;
};
