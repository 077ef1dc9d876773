// Stores for the editor views: a workspace of one selected project whose segments may hold takes with files, and
// jobs that run through the bridge's stand-in engine in the fixture's installed tree.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <ostream>

#include "ui_fixture.h"

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

class EditorFixture : public UiFixture {
protected:
    EditorFixture();

    // One project "Narration" with a segment per text, named "Part 1", "Part 2", ...; the first one is selected.
    static Workspace narration(const QStringList& texts);
    // A take created age minutes before the fake clock, with a second of silence as its WAV file in the library.
    AudioTake takeWithFile(const QString& text, int age = 0) const;

    // A store on the workspace whose engine is ready unless told otherwise.
    std::unique_ptr<StudioStore> storeOn(const Workspace& workspace, bool engineReady = true) const;
};
