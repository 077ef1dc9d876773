// A real store for one library page at a time, over the harness's temporary library, with the fake audio device,
// the scripted file panels and the recording desktop services.
#pragma once

#include <QDateTime>
#include <QMessageBox>
#include <QString>
#include <functional>
#include <memory>
#include <ostream>

#include "ui_fakes.h"
#include "ui_fixture.h"

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

class PageStoreFixture : public UiFixture {
protected:
    ~PageStoreFixture() override;

    // A take made at that time with a second of silence as its WAV file in the library.
    AudioTake takeWithFile(const QString& text, const QDateTime& created) const;
    // One project "Narration" with one segment "Part 1" holding the takes, the last one selected.
    static Workspace workspaceWith(QList<AudioTake> takes);

    // Writes the workspace and opens a store on it.
    void open(const Workspace& workspace);
    // Shows the page at a desktop size, settled.
    template <typename Page>
    static std::unique_ptr<Page> shown(std::unique_ptr<Page> page) {
        page->resize(1000, 800);
        page->show();
        settle();
        return page;
    }
    // Clicks the confirmation's button with that text; the box closes.
    static void answer(QMessageBox* box, const QString& button);
    // The entries of the temporary Trash.
    static int trashedFiles();
    // The widgets that came into being while the action ran and the event loop settled.
    static int widgetsCreatedBy(const std::function<void()>& action);

    FakeViews views;
    std::unique_ptr<StudioStore> store;
};
