/*
 * Drives an installation from a downloaded archive to the restarted studio, with real tar, a real
 * helper script and a sleeping process in the studio's place. Each test packs a tree, marks the
 * archive as downloaded and calls installAndRelaunch(), then watches the status, the quit
 * handlers, the helper's log and the folder around the installed tree. The archive is checked and
 * unpacked beside the installed tree first, then the quit question is asked, and only after the
 * studio has quit are the trees swapped. A refusal at any earlier point must leave the installed
 * tree as it was.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "store/tree_removal.h"
#include "store/update_files.h"
#include "updater_fixture.h"

namespace {

using S = UpdateStatus;

void writeFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions = {}) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
    file.close();
    // An empty set of permissions leaves the file with the mode it was created with.
    if (permissions) file.setPermissions(permissions);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    // An unreadable file reads as empty, so a test can poll the helper's log before it exists.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

constexpr QFile::Permissions executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// An installed tree of that version whose studio, once started, leaves a mark in the tree.
void makeTree(const QString& tree, const QString& version) {
    writeFile(tree + "/bin/fennimar-voice", "#!/bin/sh\necho started > \"$(dirname \"$0\")/../started\"\n", executable);
    writeFile(tree + "/libexec/fennimar-voice/tonewright", "#!/bin/sh\n", executable);
    // The build is 7 in every tree, matching the release that downloaded() announces, so the
    // version alone decides whether a tree fits that release.
    const QJsonObject info{{"CFBundleShortVersionString", version}, {"CFBundleVersion", "7"}};
    writeFile(tree + "/share/fennimar-voice/Info.json", QJsonDocument(info).toJson());
}

// A missing or broken Info.json gives an empty string, which equals no version the tests expect.
QString versionOf(const QString& tree) {
    return QJsonDocument::fromJson(readFile(tree + "/share/fennimar-voice/Info.json"))
        .object()
        .value("CFBundleShortVersionString")
        .toString();
}

class UpdateInstallTest : public UpdaterFixture {
protected:
    UpdateInstallTest() {
        makeTree(root(), "1.1.0");
        // The sleep of 30 seconds outlasts the helper's wait limit of 5, so the process does not
        // end by itself while a helper is still waiting for it.
        sleeper.start("sleep", {"30"});
        sleeper.waitForStarted();
        updater().setInstallRoot(root());
        updater().setProcessToReplace(sleeper.processId());
        updater().setHelperWaitLimit(std::chrono::seconds(5));
        // The comma operator counts the question and then returns the answer of mayQuit(). Both
        // lambdas look up mayQuit and quit when called, so a test can replace either one after
        // construction.
        updater().setQuitHandlers([this] { return ++questions, mayQuit(); }, [this] { quit(); });
    }

    ~UpdateInstallTest() override {
        // Some tests never reach the quit and leave the process running; after endStudio() there
        // is nothing left to end.
        sleeper.kill();
        sleeper.waitForFinished();
    }

    // A blank, quotes, "$" and a command substitution: the helper must run none of it.
    QString parent() const { return path(QStringLiteral("apps it's \"$HOME\" $(touch pwned) `touch pwned`")); }
    QString root() const { return parent() + "/fennimar voice"; }
    // The staging folder's name starts with a dot, so without QDir::Hidden a leftover one would go
    // unnoticed.
    QStringList besideRoot() const { return QDir(parent()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); }
    QString log() const { return QString::fromUtf8(readFile(UpdateFiles::logFile(updatesFolder()))); }

    // Packs source/fennimar-voice as tar does for a release; extra arguments add members.
    QString pack(const QStringList& extra = {}) {
        const QString archive = path("release.tar.gz");
        QFile::remove(archive);
        // -P keeps leading slashes and ".." in member names, which tar would otherwise strip, and
        // the cases with such members depend on it. After -C, relative extra names start from
        // source().
        EXPECT_EQ(QProcess::execute("tar", QStringList{"-czPf", archive, "-C", source(), "fennimar-voice"} + extra), 0);
        return archive;
    }
    QString source() const { return path("source"); }
    QString newTree() const { return source() + "/fennimar-voice"; }

    // Puts the updater in the state a finished download leaves. Size and checksum are taken from
    // the archive as it is at this moment, so a test that alters the file must do so after this
    // call to cause a mismatch.
    AppUpdateInfo downloaded(const QString& archive) {
        const QByteArray bytes = readFile(archive);
        const AppUpdateInfo info{.version = "1.2.0", .build = 7, .dmgUrl = "https://downloads.example/a.tar.gz",
                                 .dmgSize = bytes.size(), .sha256 = sha256Hex(bytes)};
        updater().setStatus(S{S::Downloaded{archive, info}});
        return info;
    }

    QString failure() const {
        const S::Failed* failed = store->updater().status().as<S::Failed>();
        return failed ? failed->message : QStringLiteral("(not failed)");
    }

    // The studio quits: the stand-in process ends.
    void endStudio() {
        sleeper.kill();
        // A killed child keeps its pid until it is reaped, and the helper could take it for a
        // running studio until then.
        sleeper.waitForFinished();
    }

    QProcess sleeper;
    int questions = 0;
    int quits = 0;
    std::function<bool()> mayQuit = [] { return true; };
    std::function<void()> quit = [this] {
        ++quits;
        endStudio();
    };
};

TEST_F(UpdateInstallTest, TheHelperSwapsTheTreesByRenameOnceTheStudioHasQuitAndStartsTheNewOne) {
    // Three generations are needed to see the whole rotation: 1.2.0 replaces 1.1.0, 1.1.0 becomes
    // the previous tree, and 1.0.0 disappears.
    makeTree(root() + ".previous", "1.0.0");
    makeTree(newTree(), "1.2.0");
    downloaded(pack());
    store->editWorkspace([](Workspace& w) { w.language = "my"; });
    updater().installAndRelaunch();
    ASSERT_TRUE(waitUntil([&] { return quits == 1; }));
    EXPECT_EQ(updater().status(), S{S::Installing{}});
    // The edit made just before the installation must already be stored when the quit handler is
    // called, as the process may end right there.
    EXPECT_EQ(storedWorkspace().language, "my");
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(root() + "/started"); }, 10000)) << log().toStdString();
    EXPECT_EQ(versionOf(root()), "1.2.0");
    EXPECT_EQ(versionOf(root() + ".previous"), "1.1.0");
    // Waits instead of checking once, because the helper may still be clearing its staging folder
    // when the new studio has left its mark.
    ASSERT_TRUE(waitUntil([&] { return besideRoot() == QStringList{"fennimar voice", "fennimar voice.previous"}; }));
    // A substitution that ran would leave its file in the working directory of the shell, so both
    // the fixture's folder and the test's own directory are checked.
    EXPECT_FALSE(QFile::exists(path("pwned")));
    EXPECT_FALSE(QFile::exists("pwned"));
    EXPECT_TRUE(log().contains("Relaunching updated Fennimar Voice...")) << log().toStdString();
    const QStringList helpers = QDir(updatesFolder()).entryList({"helper-*"}, QDir::Dirs);
    ASSERT_EQ(helpers.size(), 1);
    // The helper's folder and script are open to their owner alone, so no other account can change
    // the script before it runs. The log is likewise private, without the execute bit.
    EXPECT_EQ(modeOf(updatesFolder() + u'/' + helpers[0]), 0700);
    EXPECT_EQ(modeOf(updatesFolder() + u'/' + helpers[0] + "/install-update.sh"), 0700);
    EXPECT_EQ(modeOf(UpdateFiles::logFile(updatesFolder())), 0600);
}

TEST_F(UpdateInstallTest, AStudioThatOutlivesTheWaitKeepsItsTreeUntouched) {
    updater().setHelperWaitLimit(std::chrono::milliseconds(400));
    // Counts the call but leaves the process alive, so the 400 ms limit has to run out.
    quit = [this] { ++quits; };
    makeTree(newTree(), "1.2.0");
    downloaded(pack());
    updater().installAndRelaunch();
    ASSERT_TRUE(waitUntil([&] { return log().contains("Fennimar Voice is still running; update not applied."); }))
        << log().toStdString();
    EXPECT_EQ(versionOf(root()), "1.1.0");
    EXPECT_FALSE(QFile::exists(root() + ".previous"));
    EXPECT_FALSE(QFile::exists(root() + "/started"));
    EXPECT_EQ(sleeper.state(), QProcess::Running);
}

TEST_F(UpdateInstallTest, WhenTheNewTreeCannotBeMovedInTheInstalledTreesAreRestored) {
    makeTree(root() + ".previous", "1.0.0");
    makeTree(newTree(), "1.2.0");
    downloaded(pack());
    // The last of the three renames fails: its source is gone.
    mayQuit = [this] {
        // The quit question falls between the checks on the unpacked tree and the swap. Removing
        // the tree here therefore gets past those checks and makes the helper itself fail.
        for (const QString& staging : QDir(parent()).entryList({".fennimar-voice-update-*"}, QDir::Dirs | QDir::Hidden)) {
            QDir(parent() + u'/' + staging + "/fennimar-voice").removeRecursively();
        }
        return true;
    };
    updater().installAndRelaunch();
    ASSERT_TRUE(waitUntil([&] { return log().contains("was restored"); }, 10000)) << log().toStdString();
    // Both installed trees have been moved by the time the last rename fails, so both must return
    // to their places.
    EXPECT_EQ(versionOf(root()), "1.1.0");
    EXPECT_EQ(versionOf(root() + ".previous"), "1.0.0");
    EXPECT_FALSE(QFile::exists(root() + "/started"));
}

TEST_F(UpdateInstallTest, AnArchiveThatIsNotASoundReleaseTreeIsRefusedBeforeTheQuitQuestion) {
    struct Case {
        const char* name;
        // Runs after a sound 1.2.0 tree has been made and just before it is packed. It can spoil
        // the tree, change the free space or return more members and options for tar.
        std::function<QStringList()> prepare;  // extra tar arguments
        QString reason;
    };
    const Case cases[] = {
        {"an absolute member",
         [this] {
             // The kept leading slash makes this a second top-level name beside fennimar-voice.
             writeFile(path("absolute.txt"), "x");
             return QStringList{path("absolute.txt")};
         },
         "the archive must hold the one folder fennimar-voice"},
        {"a member with ..",
         [this] {
             // Seen from source(), ../outside.txt is this file. The unpacking tar rejects the name
             // itself and exits with status 2.
             writeFile(path("outside.txt"), "x");
             return QStringList{"../outside.txt"};
         },
         "tar could not unpack the archive (status 2)"},
        {"a symbolic link",
         [this] {
             QFile::link("/etc/passwd", newTree() + "/share/fennimar-voice/passwd");
             return QStringList{};
         },
         "the archive holds fennimar-voice/share/fennimar-voice/passwd, which is neither a folder nor a regular file"},
        {"no engine",
         [this] {
             QFile::remove(newTree() + "/libexec/fennimar-voice/tonewright");
             return QStringList{};
         },
         "the archive holds no executable libexec/fennimar-voice/tonewright"},
        {"a studio that does not execute",
         [this] {
             QFile(newTree() + "/bin/fennimar-voice").setPermissions(QFile::ReadOwner | QFile::WriteOwner);
             return QStringList{};
         },
         "the archive holds no executable bin/fennimar-voice"},
        {"another version",
         [this] {
             // The build stays 7, so the version is the only difference.
             makeTree(newTree(), "1.3.0");
             return QStringList{};
         },
         "the archive holds version 1.3.0 build 7, not version 1.2.0 build 7"},
        {"an Info.json past 1 MiB",
         [this] {
             QFile info(newTree() + "/share/fennimar-voice/Info.json");
             // Blanks after the closing brace are still valid JSON, so only the size can make the
             // reader give up. The reason then shows question marks for the version and build it
             // did not read.
             EXPECT_TRUE(info.open(QIODevice::Append) && info.write(QByteArray(1 << 20, ' ')) == 1 << 20);
             return QStringList{};
         },
         "the archive holds version ? build ?, not version 1.2.0 build 7"},
        {"too little free space",
         [this] {
             // Ten bytes are fewer than the archive itself takes.
             fakes.system->free = 10;
             return QStringList{};
         },
         "not enough free space beside the installed tree"},
        {"a link whose name is not UTF-8",
         [this] {
             // The byte 0xff cannot occur in UTF-8, so the name is built from raw bytes and passed
             // straight to symlink(). In the message it appears as the replacement character
             // U+FFFD.
             const QByteArray link = QFile::encodeName(newTree() + "/bin/") + "evil\xff";
             EXPECT_EQ(::symlink("/etc/passwd", link.constData()), 0);
             return QStringList{};
         },
         "the archive holds fennimar-voice/bin/evil\uFFFD, which is neither a folder nor a regular file"},
        {"a set-user-ID studio",
         [this] {
             ::chmod(QFile::encodeName(newTree() + "/bin/fennimar-voice").constData(), 04755);
             return QStringList{};
         },
         "the archive holds fennimar-voice/bin/fennimar-voice, which is set-user-ID or set-group-ID"},
        {"a folder anyone may write to",
         [this] {
             ::chmod(QFile::encodeName(newTree() + "/share").constData(), 0777);
             return QStringList{};
         },
         "the archive holds fennimar-voice/share, which anyone may write to"},
        // A few hundred kilobytes packed: the sparse file takes no room, and the free space is 64 MiB.
        {"400 MiB of zeros",
         [this] {
             QFile zeros(newTree() + "/share/fennimar-voice/zeros");
             // Packed without --sparse, the zeros are written out and shrunk by gzip. The archive
             // would fit into 64 MiB but its 400 MiB content would not, so the check has to go by
             // the unpacked size.
             EXPECT_TRUE(zeros.open(QIODevice::WriteOnly) && zeros.resize(qint64(400) << 20));
             fakes.system->free = qint64(64) << 20;
             return QStringList{};
         },
         "not enough free space beside the installed tree"},
        // A few hundred bytes packed: tar keeps the sparse file's hole out of the archive.
        {"8 GiB of zeros beside the release's files",
         [this] {
             QFile zeros(newTree() + "/share/fennimar-voice/zeros");
             // The file alone is exactly 8 GiB, which is not more than the limit; the release's
             // other files push the sum past it. The free space is 1 TiB here, so that check does
             // not refuse first.
             EXPECT_TRUE(zeros.open(QIODevice::WriteOnly) && zeros.resize(qint64(8) << 30));
             return QStringList{"--sparse"};
         },
         "the archive unpacks to more than 8 GiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A name that is not UTF-8 stays where QDir removes.
        TreeRemoval::remove(source());
        makeTree(newTree(), "1.2.0");
        // Undoes the small values that some cases set; otherwise the next case would fail for lack
        // of space and not for its own reason.
        fakes.system->free = qint64(1) << 40;
        const QString archive = pack(c.prepare());
        // Also replaces the failed status of the case before, which would otherwise satisfy the
        // wait below at once.
        downloaded(archive);
        updater().installAndRelaunch();
        ASSERT_TRUE(waitUntil([&] { return updater().status().is<S::Failed>(); }));
        // Only the beginning is compared, so further detail may follow the reason.
        EXPECT_TRUE(failure().startsWith("Installation helper could not be launched: " + c.reason)) << failure().toStdString();
        EXPECT_EQ(besideRoot(), QStringList{"fennimar voice"});
        EXPECT_EQ(versionOf(root()), "1.1.0");
        // The user is still shown the archive, although it was not installed.
        EXPECT_EQ(fakes.services->revealed.back(), archive);
    }
    EXPECT_EQ(questions, 0);
}

TEST_F(UpdateInstallTest, AnArchiveChangedSinceItsVerificationIsRefused) {
    makeTree(newTree(), "1.2.0");
    const QString archive = pack();
    downloaded(archive);
    // One byte added after downloaded() recorded the checksum: the installation must read the
    // archive again and not rely on the earlier verification.
    writeFile(archive, readFile(archive) + "x");
    updater().installAndRelaunch();
    ASSERT_TRUE(waitUntil([&] { return updater().status().is<S::Failed>(); }));
    EXPECT_EQ(failure(), "Installation helper could not be launched: Checksum verification failed. The download may "
                         "be corrupted.");
    EXPECT_EQ(besideRoot(), QStringList{"fennimar voice"});
}

TEST_F(UpdateInstallTest, ARefusedQuitRemovesTheStagingAndKeepsTheArchiveOnOffer) {
    makeTree(newTree(), "1.2.0");
    const QString archive = pack();
    const AppUpdateInfo info = downloaded(archive);
    mayQuit = [] { return false; };
    updater().installAndRelaunch();
    // A second call while the first is still at work must not start another installation; the
    // pause below gives a second question time to appear.
    updater().installAndRelaunch();
    ASSERT_TRUE(waitUntil([&] { return questions == 1; }));
    runEventLoop(50);
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(updater().status(), (S{S::Downloaded{archive, info}}));
    EXPECT_EQ(besideRoot(), QStringList{"fennimar voice"});
    EXPECT_EQ(quits, 0);

    // With no handlers nobody can agree to quit, so the outcome is the same as a refusal: the
    // staging goes and the archive stays on offer.
    updater().setQuitHandlers({}, {});
    updater().installAndRelaunch();
    // The staging folder comes and goes; a wait that misses its coming ends after two seconds.
    waitUntil([&] { return besideRoot().size() > 1; }, 2000);
    EXPECT_TRUE(waitUntil([&] { return besideRoot() == QStringList{"fennimar voice"}; }));
    EXPECT_EQ(updater().status(), (S{S::Downloaded{archive, info}}));
    EXPECT_TRUE(QDir(updatesFolder()).entryList({"helper-*"}, QDir::Dirs).isEmpty());

    // Only a downloaded archive can be installed; from another status the call changes nothing.
    updater().setStatus(S{S::UpdateAvailable{info}});
    updater().installAndRelaunch();
    runEventLoop(50);
    EXPECT_EQ(updater().status(), S{S::UpdateAvailable{info}});
}

TEST_F(UpdateInstallTest, ATreeTheUserCannotReplaceIsNeverTouched) {
    makeTree(newTree(), "1.2.0");
    const QString archive = pack();
    const auto expectRefused = [&] {
        downloaded(archive);
        updater().installAndRelaunch();
        // Checked without waiting, because this refusal happens within the call, before any
        // unpacking.
        EXPECT_EQ(failure(), "This installation cannot be updated in place. The verified update is in " + archive + '.');
        EXPECT_EQ(fakes.services->revealed.back(), archive);
        EXPECT_EQ(besideRoot(), QStringList{"fennimar voice"});
    };
    // A folder without Info.json does not pass for an installed tree that can be replaced.
    QFile::remove(root() + "/share/fennimar-voice/Info.json");
    expectRefused();
    EXPECT_EQ(log(), "Target is not directly writable. Revealing the archive in the file manager.\n");

    makeTree(root(), "1.1.0");
    // Someone else's tree: root may write anywhere, so ownership is what tells.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(root()).constData(), 65534, 65534), 0);
    } else {
        // Renaming a tree needs write permission on the folder that holds it, not on the tree. The
        // mode is restored after the check so that the temporary folder can be removed.
        ASSERT_EQ(::chmod(QFile::encodeName(parent()).constData(), 0555), 0);
    }
    expectRefused();
    ::chmod(QFile::encodeName(parent()).constData(), 0755);
    EXPECT_EQ(questions, 0);
}

}  // namespace
