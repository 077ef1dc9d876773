/*
 * Builds a hidden-file prefix for each target, lists matching names with a glob, and deletes those
 * whose ending passes a stricter test.
 */
#include "model/library_leftovers.h"

#include <QDir>
#include <QFile>
#include <algorithm>

#include "model/local_library.h"

namespace LibraryLeftovers {

namespace {

// mkstemp's six characters.
bool temporarySuffix(QStringView suffix) {
    // The glob takes any six characters, and isLetterOrNumber alone would also accept letters of
    // other scripts.
    const auto portable = [](QChar c) { return c.unicode() < 0x80 && c.isLetterOrNumber(); };
    return suffix.size() == 6 && std::all_of(suffix.begin(), suffix.end(), portable);
}

void removeIn(const QString& folder, const QString& target) {
    const QString prefix = u'.' + target + u'.';
    const QDir dir(folder);
    // Names that start with a dot count as hidden, so without QDir::Hidden the list would be
    // empty.
    for (const QString& name : dir.entryList({prefix + QStringLiteral("??????")}, QDir::Files | QDir::Hidden)) {
        if (temporarySuffix(QStringView(name).mid(prefix.size()))) QFile::remove(dir.filePath(name));
    }
}

}  // namespace

void remove(const LocalLibrary& library) {
    removeIn(library.root(), QStringLiteral("workspace.json"));
    removeIn(library.url(QStringLiteral("Backups")), QStringLiteral("previous-workspace.json"));
}

}  // namespace LibraryLeftovers
