#include "store/staged_tree.h"

#include <gtest/gtest.h>
#include <fcntl.h>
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

// An installed tree with two staging folders beside it: the one just refused, and one an hour old, which the
// start-up clean-up removes.
struct Leftovers {
    Leftovers() { touch(apps + "/fennimar-voice/share/fennimar-voice/Info.json"); }

    // Call once both folders are filled.
    void ageTheStaleOne() const {
        const timeval anHourAgo[2] = {{::time(nullptr) - 3601, 0}, {::time(nullptr) - 3601, 0}};
        ASSERT_EQ(::utimes(QFile::encodeName(stale).constData(), anHourAgo), 0);
    }

    // The refusal's removal and the start-up clean-up; answers the folder either left, if any.
    std::string removeBoth() const {
        TreeRemoval::remove(refused);
        UpdateCleanup::removeLeftovers(temp.path() + "/Updates", apps + "/fennimar-voice", "1.1.0");
        for (const QString& staging : {refused, stale}) {
            if (exists(QFile::encodeName(staging))) return "left " + staging.toStdString();
        }
        return {};
    }

    QTemporaryDir temp;
    QString apps = temp.path() + "/apps";
    QString refused = apps + "/.fennimar-voice-update-Ref123";
    QString stale = apps + "/.fennimar-voice-update-Old123";
};

// Below the staging folder, 21 folders of 200-byte names and a link: deeper than the longest path the system takes,
// as tar makes it, one folder at a time.
void plantDeepLink(const QString& staging) {
    int folder = ::open(QFile::encodeName(staging + "/fennimar-voice/share").constData(), O_RDONLY | O_DIRECTORY);
    const std::string name(200, 'd');
    for (int level = 0; level < 21; ++level) {
        ASSERT_EQ(::mkdirat(folder, name.c_str(), 0755), 0);
        const int inner = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(folder);
        folder = inner;
    }
    EXPECT_EQ(::symlinkat("/etc/passwd", folder, "passwd"), 0);
    ::close(folder);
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
        const Leftovers leftovers;
        for (const QString& staging : {leftovers.refused, leftovers.stale}) {
            const QByteArray share = QFile::encodeName(staging + "/fennimar-voice/share");
            ASSERT_TRUE(QDir().mkpath(QFile::decodeName(share)));
            const QByteArray link = share + '/' + c.hidden;
            if (c.hidden.contains('/')) {
                ASSERT_EQ(::mkdir(link.left(link.lastIndexOf('/')).constData(), 0700), 0);
            }
            ASSERT_EQ(::symlink("/etc/passwd", link.constData()), 0);
            if (c.hidden.contains('/')) ::chmod(link.left(link.lastIndexOf('/')).constData(), c.folderMode);
        }
        leftovers.ageTheStaleOne();

        const std::string complaint = asUnprivileged(leftovers.temp.path(), [&]() -> std::string {
            const std::string found = complaintAbout(leftovers.refused);
            if (found != c.complaint) return "the check said: " + found;
            return leftovers.removeBoth();
        });
        EXPECT_EQ(complaint, "");
    }
}

TEST(StagedTreeTest, AFolderDeeperThanTheLongestPathIsRefusedAndStillRemoved) {
    const Leftovers leftovers;
    for (const QString& staging : {leftovers.refused, leftovers.stale}) {
        ASSERT_TRUE(QDir().mkpath(staging + "/fennimar-voice/share"));
        plantDeepLink(staging);
    }
    leftovers.ageTheStaleOne();
    EXPECT_TRUE(complaintAbout(leftovers.refused).starts_with("could not ")) << complaintAbout(leftovers.refused);
    EXPECT_EQ(leftovers.removeBoth(), "");
}

}  // namespace
