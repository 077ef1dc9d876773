/*
 * Checks that LibraryLeftovers::remove deletes stray temporary files of workspace writes and
 * spares everything that merely looks similar. The test fills the library root and its Backups
 * folder with both kinds, runs the removal once and compares the sorted listings.
 */
#include "model/library_leftovers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "model/local_library.h"

namespace {

// Hidden is needed because the leftovers start with a dot; sorting by name makes the list
// comparable with the literals.
QStringList filesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

void touch(const QString& path) { QFile(path).open(QIODevice::WriteOnly); }

TEST(LibraryLeftoversTest, OnlyTheTemporaryFilesOfTheWorkspaceWritesAreRemoved) {
    QTemporaryDir temp;
    const LocalLibrary library(temp.path());
    const QString backups = library.url("Backups");
    const QStringList kept{".fennimar.lock.A1b2C3", ".workspace.json.abc", ".workspace.json.abc-12", "workspace.json"};
    // Just the two names added here, with six letters or digits after the last dot, are expected
    // to vanish.
    for (const QString& name : kept + QStringList{".workspace.json.A1b2C3", ".workspace.json.000000"})
        touch(library.url(name));
    const char* const inBackups[] = {".previous-workspace.json.tmp", "previous-workspace.json",
                                     ".previous-workspace.json.q9W8e7"};
    for (const char* name : inBackups) {
        touch(backups + u'/' + name);
    }
    // Its name fits the pattern, but it is a folder and must stay.
    ASSERT_TRUE(QDir().mkdir(library.url(".workspace.json.FOLDER")));

    LibraryLeftovers::remove(library);

    EXPECT_EQ(filesIn(library.root()), kept);
    EXPECT_TRUE(QFileInfo(library.url(".workspace.json.FOLDER")).isDir());
    EXPECT_EQ(filesIn(backups), QStringList({".previous-workspace.json.tmp", "previous-workspace.json"}));
}

}  // namespace
