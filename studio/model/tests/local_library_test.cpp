/*
 * Exercises LocalLibrary on real folders below a temporary directory: creating the tree, loading,
 * saving with a backup of the former workspace, and resolving relative paths. The helpers read
 * modes and bytes straight from disk, so results are checked without relying on the library's own
 * reader. Many tests save once or twice to reach a known state, damage or replace a file, and then
 * check both the error and what is left on disk. Each test gets its own temporary directory from
 * the fixture.
 */
#include "model/local_library.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <system_error>

#include "model/json_codec.h"
#include "model/tests/fifo_check.h"
#include "model/voice_error.h"

namespace {

const char* const kSubfolders[] = {"Voices", "Jobs", "Exports", "Recordings", "Backups"};

unsigned mode(const QString& path) {
    struct stat info {};
    // A failed stat gives 0, which equals none of the modes expected below, so a missing file
    // fails the comparison.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

QByteArray contents(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads as empty, the same as an empty file; tests that care
    // about the difference ask QFile::exists.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void overwrite(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // ASSERT in a helper leaves only the helper, so the calling test continues after this failure.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

Workspace named(const QString& language) {
    Workspace w;
    w.language = language;
    return w;
}

class LocalLibraryTest : public ::testing::Test {
protected:
    QTemporaryDir temp;
    // Two levels that do not exist yet, so opening the library has to create the parent folder as
    // well.
    QString root() const { return temp.path() + "/nested/Library"; }
    QString backup() const { return root() + "/Backups/previous-workspace.json"; }
};

TEST_F(LocalLibraryTest, OpeningCreatesPrivateFoldersAndLoadsTheDefaultWorkspace) {
    const LocalLibrary library(root());
    EXPECT_EQ(mode(temp.path() + "/nested"), 0700u);
    EXPECT_EQ(mode(root()), 0700u);
    for (const char* name : kSubfolders) EXPECT_EQ(mode(root() + "/" + name), 0700u) << name;
    // Loading without a workspace file gives the default and, as the next check shows, writes
    // nothing.
    EXPECT_EQ(library.load(), Workspace());
    EXPECT_FALSE(QFile::exists(library.workspaceURL()));
    // Just the five subfolders: opening leaves no lock or temporary file behind.
    EXPECT_EQ(QDir(root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 5);
}

TEST_F(LocalLibraryTest, ModesDoNotDependOnTheUmask) {
    // With mask 0 nothing is held back, so too wide a mode would show. Mask 0277 takes away the
    // owner's write bit: a plain 0700 would become 0500 and 0600 would become 0400.
    for (mode_t mask : {mode_t(0), mode_t(0277)}) {
        // The umask belongs to the whole process, so it is put back before the checks and the next
        // round.
        const mode_t previous = ::umask(mask);
        const QString folder = temp.path() + QString("/mask%1").arg(mask, 0, 8);
        const LocalLibrary library(folder);
        library.save(Workspace());
        // The first save has nothing to back up; the second one creates the backup whose mode is
        // checked.
        library.save(Workspace());
        ::umask(previous);
        EXPECT_EQ(mode(folder), 0700u) << mask;
        EXPECT_EQ(mode(folder + "/Backups"), 0700u) << mask;
        EXPECT_EQ(mode(library.workspaceURL()), 0600u) << mask;
        EXPECT_EQ(mode(folder + "/Backups/previous-workspace.json"), 0600u) << mask;
    }
}

TEST_F(LocalLibraryTest, OpeningAnExistingLibraryChangesNothing) {
    LocalLibrary(root()).save(Workspace());
    // Gives one folder a mode the library would not choose, to show that reopening does not reset
    // it.
    ASSERT_EQ(::chmod(QFile::encodeName(root() + "/Exports").constData(), 0755), 0);
    const QByteArray before = contents(root() + "/workspace.json");
    const LocalLibrary again(root());
    EXPECT_EQ(mode(root() + "/Exports"), 0755u);
    EXPECT_EQ(contents(again.workspaceURL()), before);
}

TEST_F(LocalLibraryTest, OpeningFailsWhereAFileBlocksAFolder) {
    overwrite(temp.path() + "/file", "x");
    EXPECT_THROW(LocalLibrary(temp.path() + "/file/Library"), std::system_error);
    QDir().mkpath(root());
    overwrite(root() + "/Jobs", "x");
    // Braces are needed: with parentheses the statement would declare a function called root
    // instead of building a library.
    EXPECT_THROW(LocalLibrary{root()}, std::system_error);
    EXPECT_EQ(mode(root() + "/Voices"), 0700u);  // folders made before the failure stay
}

TEST_F(LocalLibraryTest, SavesArePrivateSortedAndKeepTheFormerWorkspaceAsBackup) {
    const LocalLibrary library(root());
    library.save(named("de"));
    EXPECT_EQ(mode(library.workspaceURL()), 0600u);
    // A first save finds no former workspace and therefore makes no backup.
    EXPECT_FALSE(QFile::exists(backup()));
    const QByteArray first = contents(library.workspaceURL());
    // Pins the layout on disk: one key per line, four spaces of indent, keys in alphabetical
    // order.
    EXPECT_TRUE(first.contains("\n    \"appearance\": \"System\",\n    \"autoCheckUpdates\": true,"));

    library.save(named("fr"));
    EXPECT_EQ(contents(backup()), first);
    EXPECT_EQ(mode(backup()), 0600u);
    EXPECT_EQ(mode(library.workspaceURL()), 0600u);
    EXPECT_EQ(library.load(), named("fr"));
    // Hidden files are listed too, so a temporary file left over from writing would show up here.
    EXPECT_EQ(QDir(root()).entryList(QDir::Files | QDir::Hidden), QStringList{"workspace.json"});
    EXPECT_EQ(QDir(root() + "/Backups").entryList(QDir::Files | QDir::Hidden), QStringList{"previous-workspace.json"});
}

TEST_F(LocalLibraryTest, ACorruptWorkspaceNeverReplacesTheBackup) {
    const LocalLibrary library(root());
    library.save(named("de"));
    library.save(named("fr"));
    const QByteArray goodBackup = contents(backup());
    // Cut off in the middle of the array. Loading must fail, yet a later save still succeeds and
    // leaves the older backup in place.
    overwrite(library.workspaceURL(), "{\"schemaVersion\": 1, \"projects\": [");
    EXPECT_THROW(library.load(), JsonDecodingError);

    library.save(named("it"));
    EXPECT_EQ(contents(backup()), goodBackup);
    EXPECT_EQ(library.load(), named("it"));

    // The save above made the workspace valid again, so this second kind of damage is tested from
    // a good state; the backup still holds "de".
    overwrite(library.workspaceURL(), "{\"schemaVersion\": 1}");  // valid JSON, not a workspace
    library.save(named("es"));
    EXPECT_EQ(contents(backup()), goodBackup);
}

// Remembering the bytes it wrote spares decoding only that very content: a file changed since is decoded first.
TEST_F(LocalLibraryTest, OnlyTheContentItWroteLastIsKeptWithoutDecoding) {
    struct Case {
        const char* name;
        std::function<QByteArray(QByteArray)> damage;
    };
    // The first case keeps the size, so comparing sizes alone would miss it. The last one parses
    // as JSON and fails only when decoded as a workspace.
    const Case cases[] = {
        {"one byte changed, same size", [](QByteArray b) { return b.replace(0, 1, "["); }},
        {"cut short", [](QByteArray b) { return b.left(b.size() / 2); }},
        {"valid JSON, not a workspace", [](QByteArray) { return QByteArray("{\"schemaVersion\": 1}"); }},
    };
    const LocalLibrary library(root());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This form of save returns the bytes it wrote and takes those of the previous write;
        // nullopt means that none are remembered.
        const QByteArray first = library.save(named("de"), std::nullopt);
        const QByteArray second = library.save(named("fr"), first);
        EXPECT_EQ(contents(backup()), first);
        EXPECT_EQ(contents(library.workspaceURL()), second);
        overwrite(library.workspaceURL(), c.damage(second));

        // The caller still passes the bytes it wrote, but the file no longer holds them. The save
        // must notice, fail to decode the file and keep the backup at "de" rather than store the
        // damage.
        const QByteArray third = library.save(named("it"), second);
        EXPECT_EQ(contents(backup()), first);
        EXPECT_EQ(contents(library.workspaceURL()), third);
        EXPECT_EQ(library.load(), named("it"));
    }
}

TEST_F(LocalLibraryTest, FailedSavesLeaveTheFilesAsTheyWere) {
    const LocalLibrary library(root());
    library.save(named("de"));
    const QByteArray saved = contents(library.workspaceURL());

    Workspace unwritable = named("fr");
    // NaN cannot be encoded, so the save fails before either file is touched; even the backup is
    // not created.
    unwritable.secondsPerCharacter = NAN;
    EXPECT_THROW(library.save(unwritable), JsonEncodingError);
    EXPECT_EQ(contents(library.workspaceURL()), saved);
    EXPECT_FALSE(QFile::exists(backup()));

    // A folder in the backup's place makes the backup step fail before the workspace is touched.
    ASSERT_TRUE(QDir().mkpath(backup() + "/blocker"));
    EXPECT_THROW(library.save(named("fr")), std::system_error);
    EXPECT_EQ(contents(library.workspaceURL()), saved);
    // The blocking folder is not counted here, so zero means that the failed step also removed its
    // temporary file.
    EXPECT_EQ(QDir(root() + "/Backups").entryList(QDir::Files | QDir::Hidden).size(), 0);
}

TEST_F(LocalLibraryTest, NewerOrOlderSchemaIsRefusedWithoutTouchingTheFile) {
    const LocalLibrary library(root());
    // Lower version numbers are refused just like higher ones, with the same message.
    for (int version : {2, 0, -1}) {
        QJsonObject object = Workspace().toJson();
        object["schemaVersion"] = version;
        const QByteArray bytes = QJsonDocument(object).toJson();
        overwrite(library.workspaceURL(), bytes);
        try {
            library.load();
            ADD_FAILURE() << version;
        } catch (const VoiceError& e) {
            EXPECT_EQ(e.errorDescription(),
                      "This workspace requires a newer Fennimar Voice version. No files were changed.");
        }
        EXPECT_EQ(contents(library.workspaceURL()), bytes);
    }
    QJsonObject missing = Workspace().toJson();
    // With the right version but a required key gone, the error is one of decoding, not of
    // version.
    missing.remove("useCPU");
    overwrite(library.workspaceURL(), QJsonDocument(missing).toJson());
    EXPECT_THROW(library.load(), JsonDecodingError);
}

TEST_F(LocalLibraryTest, AWorkspaceThatIsNoRegularFileIsRefusedWithoutWaitingOnIt) {
    // Opening a fifo for reading normally waits until someone writes, which would hang the
    // program. The device is reached through a symbolic link, so the check has to judge the link's
    // target.
    const struct {
        const char* kind;
        std::function<void(const QString&)> make;
        const char* message;
    } cases[] = {
        {"fifo", makeFifo, "workspace.json: Not a regular file"},
        {"device", [](const QString& path) { QFile::link("/dev/null", path); }, "workspace.json: Not a regular file"},
        {"folder", [](const QString& path) { QDir().mkpath(path); }, "workspace.json: Is a directory"},
    };
    for (const auto& c : cases) {
        const LocalLibrary library(root() + "/" + c.kind);
        c.make(library.workspaceURL());
        // EXPECT_EXIT runs the call in a child process and looks for the message in its error
        // output.
        EXPECT_EXIT(exitWithFailureOf([&] { library.load(); }), testing::ExitedWithCode(0), c.message) << c.kind;
        // Saving has to refuse too, since it looks at the existing workspace for the backup.
        EXPECT_EXIT(exitWithFailureOf([&] { library.save(named("de")); }), testing::ExitedWithCode(0), c.message)
            << c.kind;
    }
}

TEST_F(LocalLibraryTest, RelativePathsResolveInsideTheLibraryOnly) {
    // The slash at the end must not double up in the paths built from this root.
    const LocalLibrary library(root() + "/");
    EXPECT_EQ(library.url("Jobs/ABC/take.wav"), root() + "/Jobs/ABC/take.wav");
    EXPECT_EQ(library.workspaceURL(), root() + "/workspace.json");
    EXPECT_EQ(library.url("Voices/a..b.wav"), root() + "/Voices/a..b.wav");
    // A ".." is refused as a whole path component, even in "Voices/..", which would only lead back
    // to the root; inside a name, as in "a..b.wav", it is allowed.
    for (const char* path : {"/etc/passwd", "../outside.wav", "Jobs/../../x", "Voices/.."}) {
        EXPECT_THROW(library.url(path), VoiceError) << path;
    }
}

}  // namespace
