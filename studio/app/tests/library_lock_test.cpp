/*
 * Checks that a held library lock refuses a second one, and that a folder which cannot be written
 * is opened without a lock.
 */
#include "app/library_lock.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>

#include "model/local_library.h"
#include "model/voice_error.h"
#include "store_fixture.h"
#include "unprivileged.h"

namespace {

class LibraryLockTest : public StoreFixture {};

TEST_F(LibraryLockTest, ALibraryWhereNoLockCanBeWrittenIsOpenedUnlockedAndALockedOneIsRefused) {
    const LocalLibrary library(libraryRoot());
    {
        // The inner scope releases this lock before the folder becomes read-only.
        const LibraryLock first(library);
        EXPECT_TRUE(first.held());
        EXPECT_THROW(LibraryLock{library}, VoiceError);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(libraryRoot()).constData(), 0500), 0);
    // Root ignores the missing write permission, so this part has to run unprivileged.
    const std::string complaint = asUnprivileged(libraryRoot(), [&]() -> std::string {
        const LibraryLock lock(library);
        if (lock.held()) return "the lock is held";
        if (QFile::exists(libraryRoot() + "/fennimar.lock")) return "a lock file was written";
        return {};
    });
    EXPECT_EQ(complaint, "");
    ::chmod(QFile::encodeName(libraryRoot()).constData(), 0700);
}

}  // namespace
