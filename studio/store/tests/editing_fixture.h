// Projects whose takes have files in the library, a store on them, and a look into the user's Trash.
#pragma once

#include <QString>
#include <memory>
#include <ostream>
#include <set>

#include "store_fixture.h"

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

class EditingFixture : public StoreFixture {
protected:
    EditingFixture() { emptyTrash(); }

    // An hour before the fake clock: an edit that stamps a project moves it to the clock's time.
    QDateTime earlier() const { return fakes.now->addSecs(-3600); }
    // A project named so, with segments "s1", "s2"... and nothing of their own, last modified earlier().
    VoiceProject projectWith(const QString& name, int segments) const;
    // A take created age seconds before the fake clock, with a file at Jobs/<take id>/take.wav.
    AudioTake takeWithFile(int age = 0) const;
    QString fileOf(const AudioTake& take) const { return library().url(take.path); }
    // The original locations of everything in the user's Trash.
    std::set<QString> trashed() const;
    void emptyTrash() const;
    // A store on the workspace; read-only when a folder stands where the start-up keeps its backup.
    std::unique_ptr<StudioStore> storeOn(const Workspace& workspace, bool readOnly = false) const;
};
