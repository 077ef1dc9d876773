#include "store/staged_tree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <stdexcept>

#include "store/tree_removal.h"
#include "store/update_cleanup.h"
#include "unprivileged.h"

namespace {

void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile(path).open(QIODevice::WriteOnly);
}

bool exists(const QByteArray& path) {
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0;
}

// The check's complaint about the staging folder, or "(passed)".
std::string complaintAbout(const QString& staging) {
    try {
        StagedTree::check(staging, AppUpdateInfo{.version = "1.2.0", .build = 7});
        return "(passed)";
    } catch (const std::runtime_error& error) {
        return error.what();
    }
}

// Staging folders a refused archive leaves: a link hides in a folder the user cannot list or search, or behind a name
// that is not UTF-8. The check names the fault, and both the refusal's removal and the start-up clean-up remove the
// folder, run as an ordinary user.
TEST(StagedTreeTest, WhatCannotBeListedOrExaminedIsRefusedAndStillRemoved) {
    struct Case {
        const char* name;
        QByteArray hidden;  // the link, below fennimar-voice/share
        mode_t folderMode;  // of fennimar-voice/share
        std::string complaint;
    };
    const Case cases[] = {
        {"a folder nobody may read", "locked/passwd", 0000, "could not list fennimar-voice/share/locked"},
        {"a folder its owner may only write and search", "locked/passwd", 0300,
         "could not list fennimar-voice/share/locked"},
        {"a folder its owner may only read", "locked/passwd", 0400,
         "could not inspect fennimar-voice/share/locked/passwd"},
        {"a name that is not UTF-8", "evil\xff", 0755,
         "the archive holds fennimar-voice/share/evil\uFFFD, which is neither a folder nor a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir temp;
        const QString apps = temp.path() + "/apps";
        touch(apps + "/fennimar-voice/share/fennimar-voice/Info.json");
        const QString refused = apps + "/.fennimar-voice-update-Ref123";
        const QString stale = apps + "/.fennimar-voice-update-Old123";
        for (const QString& staging : {refused, stale}) {
            const QByteArray share = QFile::encodeName(staging + "/fennimar-voice/share");
            ASSERT_TRUE(QDir().mkpath(QFile::decodeName(share)));
            const QByteArray link = share + '/' + c.hidden;
            if (c.hidden.contains('/')) ASSERT_EQ(::mkdir(link.left(link.lastIndexOf('/')).constData(), 0700), 0);
            ASSERT_EQ(::symlink("/etc/passwd", link.constData()), 0);
            if (c.hidden.contains('/')) ::chmod(link.left(link.lastIndexOf('/')).constData(), c.folderMode);
        }
        const timeval anHourAgo[2] = {{::time(nullptr) - 3601, 0}, {::time(nullptr) - 3601, 0}};
        ASSERT_EQ(::utimes(QFile::encodeName(stale).constData(), anHourAgo), 0);

        const std::string complaint = asUnprivileged(temp.path(), [&]() -> std::string {
            const std::string found = complaintAbout(refused);
            if (found != c.complaint) return "the check said: " + found;
            TreeRemoval::remove(refused);
            UpdateCleanup::removeLeftovers(temp.path() + "/Updates", apps + "/fennimar-voice", "1.1.0");
            for (const QString& staging : {refused, stale}) {
                if (exists(QFile::encodeName(staging))) return "left " + staging.toStdString();
            }
            return {};
        });
        EXPECT_EQ(complaint, "");
    }
}

}  // namespace
