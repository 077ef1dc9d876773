/*
 * Lays out a folder of downloads and a folder of installed trees, runs the cleanup for version
 * 1.1.0 and compares what remains. A second test constructs an updater and expects a partial
 * download to be gone as soon as the constructor returns.
 */
#include <gtest/gtest.h>
#include <sys/time.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "store/update_cleanup.h"
#include "store/update_files.h"
#include "updater_fixture.h"

namespace {

// ASSERT macros return without a value, so this helper must stay void; a failure ends the helper
// but not the calling test.
void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

TEST(UpdateCleanupTest, LeftoversOfEarlierUpdatesGoAndWhatMayStillServeStays) {
    QTemporaryDir temp;
    const QString updates = temp.path() + "/Updates", apps = temp.path() + "/apps";
    // The archives of 1.0.9, 1.1.0 and 1.1 go because none is newer than 1.1.0, while 1.2.0 and
    // 2.0_rc stay.
    for (const char* name : {"Fennimar-Voice-1.2.0.tar.gz.part", "helper-Ab12Cd/install-update.sh",
                             "Fennimar-Voice-1.0.9.tar.gz", "Fennimar-Voice-1.1.0.tar.gz", "Fennimar-Voice-1.1.tar.gz",
                             "Fennimar-Voice-1.2.0.tar.gz", "Fennimar-Voice-2.0_rc.tar.gz", "updater.log"}) {
        touch(updates + '/' + name);
    }
    touch(apps + "/fennimar-voice/share/fennimar-voice/Info.json");
    touch(apps + "/.fennimar-voice-update-Old123/fennimar-voice/bin/fennimar-voice");
    touch(apps + "/.fennimar-voice-update-New123/fennimar-voice/bin/fennimar-voice");
    touch(apps + "/fennimar-voice.previous/bin/fennimar-voice");
    // One second more than an hour. The time is set after the files are made, since a new entry
    // would refresh the folder's own time.
    const timeval anHourAgo[2] = {{::time(nullptr) - 3601, 0}, {::time(nullptr) - 3601, 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(apps + "/.fennimar-voice-update-Old123").constData(), anHourAgo), 0);

    UpdateCleanup::removeLeftovers(updates, apps + "/fennimar-voice", "1.1.0");

    EXPECT_EQ(entries(updates),
              (QStringList{"Fennimar-Voice-1.2.0.tar.gz", "Fennimar-Voice-2.0_rc.tar.gz", "updater.log"}));
    EXPECT_EQ(entries(apps),
              (QStringList{".fennimar-voice-update-New123", "fennimar-voice", "fennimar-voice.previous"}));
}

class UpdaterStartTest : public StoreFixture {};

TEST_F(UpdaterStartTest, ANewCheckerRemovesUnfinishedDownloads) {
    const QString part = UpdateFiles::folder() + "/Fennimar-Voice-1.2.0.tar.gz.part";
    touch(part);
    AppUpdater updater(nullptr, resources(), fakes.platform());
    EXPECT_FALSE(QFile::exists(part));
}

}  // namespace
