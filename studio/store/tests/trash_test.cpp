/*
 * Moves real files to the trash and looks at what is left behind. One test does so with and
 * without the data folder, from an empty working folder where a misplaced file would show; the
 * other provokes two failures and compares the reasons.
 */
#include "store/trash.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "editing_fixture.h"

namespace {

class TrashTest : public EditingFixture {};

// Qt 6.4 falls back to the working folder when the data folder is missing, and reports success.
TEST_F(TrashTest, AFileGoesToTheUsersTrashEvenWhenTheDataFolderIsMissing) {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // The round without the data folder comes second: removing it also removes the first round's
    // trash, so trashed() holds one file each time.
    for (bool missing : {false, true}) {
        SCOPED_TRACE(missing ? "without the data folder" : "with the data folder");
        if (missing) {
            ASSERT_TRUE(QDir(data).removeRecursively());
        }
        QTemporaryDir working;
        const QString before = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(working.path()));
        const QString file = path(missing ? "second.wav" : "first.wav");
        QFile(file).open(QIODevice::WriteOnly);

        const std::optional<QString> failure = Trash::move(file);
        // Goes back before working is destroyed, which deletes the folder the process stands in.
        QDir::setCurrent(before);

        EXPECT_EQ(failure, std::nullopt);
        EXPECT_FALSE(QFile::exists(file));
        EXPECT_EQ(trashed(), std::set<QString>{file});
        EXPECT_TRUE(QDir(working.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }
}

TEST_F(TrashTest, AFileThatCannotMoveStaysAndTheSystemSaysWhy) {
    const QString file = path("take.wav");
    QFile(file).open(QIODevice::WriteOnly);
    EXPECT_EQ(Trash::move(path("missing.wav")), QStringLiteral("No such file or directory"));

    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash";
    ASSERT_TRUE(QDir().mkpath(trash));
    // A plain file where the trash needs its "files" folder makes the move fail.
    QFile(trash + "/files").open(QIODevice::WriteOnly);
    EXPECT_EQ(Trash::move(file), QStringLiteral("Not a directory"));
    EXPECT_TRUE(QFile::exists(file));
}

}  // namespace
