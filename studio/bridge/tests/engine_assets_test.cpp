#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSettings>
#include <functional>
#include <system_error>

#include "bridge/engine_assets.h"
#include "bridge/file_digest.h"
#include "bridge_fixture.h"
#include "model/tests/fifo_check.h"
#include "model/voice_error.h"

namespace {

// Nine MiB and a byte of a repeating pattern: more than one 8 MiB read.
QByteArray largeModel() {
    QByteArray bytes(9 * 1024 * 1024 + 1, '\0');
    // The period 251 does not divide 8 MiB: byte 8388608 has the value 188, not 0, so a second
    // read that started over at the beginning would change the digest.
    for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char(i % 251);
    return bytes;
}

// Expected SHA-256 digests of largeModel() and of the three bytes "abc"; changing either content
// in the fixture needs a new digest here.
const QString largeDigest = QStringLiteral("e9e450e329457bdce15f18c5bda453fa592a2b63cd1ce31112ec705660b6f596");
const QString smallDigest = QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

// Gives the file the modification time it had, so only its content differs.
void keepTime(const QString& path, const std::function<void()>& change) {
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
    change();
    // Both times go back with their nanoseconds. Size and file number are not restored, so they
    // stay equal only if the change itself keeps them.
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// Flips one byte in place: same size, same file number.
void corruptInPlace(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(1);
    const char byte = file.read(1).at(0);
    // The read moved the position to 2, so without this second seek the write would hit the next
    // byte. For "abc" the result is "acc". The file needs at least two bytes.
    file.seek(1);
    file.write(QByteArray(1, char(byte ^ 1)));
}

class EngineAssetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        writeAll(tree.engine(), "#!/bin/sh\n");
        ::chmod(QFile::encodeName(tree.engine()).constData(), 0755);
        // Both files must match the sizes and digests in the table below, so a test that changes
        // nothing verifies without error.
        writeAll(base(), "abc");
        writeAll(acoustic(), largeModel());
        assets.models = {{{QStringLiteral("base.gguf"), 3, smallDigest},
                          {QStringLiteral("acoustic.gguf"), largeModel().size(), largeDigest}}};
        assets.preferencesFile = tree.path() + QStringLiteral("/preferences.ini");
    }

    QString base() const { return tree.models() + QStringLiteral("/base.gguf"); }
    QString acoustic() const { return tree.models() + QStringLiteral("/acoustic.gguf"); }
    std::optional<QString> cached(const QString& fileName) const {
        return PreferenceStore(assets.preferencesFile).text(EngineAssets::fingerprintKey(fileName));
    }
    // Gives the message of a VoiceError, or an empty string when verify succeeds. Other exceptions
    // pass through, which is why the missing-file test calls verify directly.
    QString verifyError(bool force) const {
        try {
            assets.verify(force);
        } catch (const VoiceError& error) {
            return error.errorDescription();
        }
        return {};
    }

    // Declaration order matters: assets is built from the tree's path, so tree must come first.
    // noFallback removes the variable for each test, so the environment of whoever runs the tests
    // cannot redirect a missing model.
    TempTree tree;
    ScopedEnv noFallback{"FENNIMAR_MODELS", std::nullopt};
    EngineAssets assets{tree.resources()};
};

TEST_F(EngineAssetsTest, LocatesEngineAndModelsInTheInstalledTree) {
    EXPECT_EQ(assets.executable(), tree.engine());
    EXPECT_EQ(assets.model(0), base());
    EXPECT_EQ(assets.model(1), acoustic());
}

TEST_F(EngineAssetsTest, FallsBackToTheModelsFolderOfTheEnvironment) {
    QFile::remove(base());
    EXPECT_EQ(assets.model(0), base()) << "no fallback without the variable";
    const QTemporaryDir elsewhere;
    ScopedEnv fallback("FENNIMAR_MODELS", QFile::encodeName(elsewhere.path()));
    EXPECT_EQ(assets.model(0), elsewhere.path() + QStringLiteral("/base.gguf")) << "returned even when missing";
    // The fallback is chosen per file: the acoustic model still exists in the tree, so it is taken
    // from there while the base model comes from the other folder.
    EXPECT_EQ(assets.model(1), acoustic());
    writeAll(elsewhere.path() + QStringLiteral("/base.gguf"), "abc");
    EXPECT_NO_THROW(assets.verify(false));
    // The fingerprint starts with the path, which proves that the fallback copy is the one that
    // was verified.
    EXPECT_TRUE(cached(QStringLiteral("base.gguf"))->startsWith(elsewhere.path() + u'/'));
}

TEST_F(EngineAssetsTest, StoresTheFingerprintOfEachVerifiedFile) {
    assets.verify(false);
    struct stat info {};
    ::stat(QFile::encodeName(base()).constData(), &info);
    // The fields are path, size, modification time in whole seconds, file number and digest,
    // joined by bars.
    EXPECT_EQ(cached(QStringLiteral("base.gguf")),
              QStringLiteral("%1|3|%2|%3|%4").arg(base()).arg(info.st_mtim.tv_sec).arg(info.st_ino).arg(smallDigest));
    // Reading the INI file directly pins the literal key, which a lookup through fingerprintKey
    // would not notice changing.
    QSettings raw(assets.preferencesFile, QSettings::IniFormat);
    EXPECT_TRUE(raw.contains(QStringLiteral("FennimarVerifiedModel.acoustic.gguf")));
    EXPECT_EQ(FileDigest::sha256(acoustic()), largeDigest);
}

TEST_F(EngineAssetsTest, MatchingFingerprintSkipsHashingUnlessForced) {
    assets.verify(false);
    // Path, size, file number and time all stay the same, so the fingerprint cannot reveal the
    // flipped byte; only the forced call below finds it.
    keepTime(acoustic(), [&] { corruptInPlace(acoustic()); });
    EXPECT_NO_THROW(assets.verify(false)) << "the cached fingerprint still matches, so the file was not read";
    EXPECT_EQ(verifyError(true), QStringLiteral("Model checksum failed: acoustic.gguf. Reinstall a trusted copy of "
                                                "the app."));
}

TEST_F(EngineAssetsTest, ForcedHashRewritesBothEntries) {
    assets.verify(false);
    PreferenceStore(assets.preferencesFile).setText(EngineAssets::fingerprintKey("base.gguf"), "stale");
    PreferenceStore(assets.preferencesFile).setText(EngineAssets::fingerprintKey("acoustic.gguf"), "stale");
    assets.verify(true);
    EXPECT_NE(cached(QStringLiteral("base.gguf")), QStringLiteral("stale"));
    EXPECT_NE(cached(QStringLiteral("acoustic.gguf")), QStringLiteral("stale"));
}

// Each change makes the fingerprint differ, so the corrupted content is hashed and caught.
TEST_F(EngineAssetsTest, ChangedAttributesOrEntryMeanAFullHash) {
    struct Case {
        const char* name;
        std::function<void(const QString&)> change;
    };
    const Case cases[] = {
        {"new modification time",
         [](const QString& path) {
             corruptInPlace(path);
             // UTIME_OMIT leaves the access time alone; the modification time becomes 1,000,000
             // seconds after the epoch, far from the time just cached.
             const timespec times[2] = {{0, UTIME_OMIT}, {1'000'000, 0}};
             ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
         }},
        {"new file number",
         [](const QString& path) {
             keepTime(path, [&] {
                 QByteArray bytes = readAll(path);
                 bytes[1] = char(bytes[1] ^ 1);
                 // The replacement is written while the old file still exists, so the two must
                 // have different file numbers. Removing the old file first could let the file
                 // system reuse its number.
                 writeAll(path + QStringLiteral(".new"), bytes);
                 QFile::remove(path);
                 QFile::rename(path + QStringLiteral(".new"), path);
             });
         }},
        {"entry edited by hand",
         [this](const QString& path) {
             // The file's attributes stay as cached, so the edited entry is the only reason left
             // to hash.
             keepTime(path, [&] { corruptInPlace(path); });
             PreferenceStore(assets.preferencesFile).setText(EngineAssets::fingerprintKey("base.gguf"), "edited");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeAll(base(), "abc");
        // Forced, so each case starts from a fresh entry whatever the previous case left in the
        // cache.
        assets.verify(true);
        const std::optional<QString> before = cached(QStringLiteral("base.gguf"));
        c.change(base());
        EXPECT_EQ(verifyError(false),
                  QStringLiteral("Model checksum failed: base.gguf. Reinstall a trusted copy of the app."));
        // The excluded case overwrote the entry itself, so its cache cannot equal the earlier
        // value.
        if (std::string(c.name) != "entry edited by hand") {
            EXPECT_EQ(cached(QStringLiteral("base.gguf")), before) << "a failed check leaves the cache as it was";
        }
    }
}

TEST_F(EngineAssetsTest, TouchedFileIsHashedAgainAndItsNewFingerprintStored) {
    assets.verify(false);
    const timespec times[2] = {{0, UTIME_OMIT}, {1'000'000, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(base()).constData(), times, 0);
    // The content is still "abc", so the new time costs a hash but no error, and the entry is
    // replaced.
    assets.verify(false);
    EXPECT_TRUE(cached(QStringLiteral("base.gguf"))->contains(QStringLiteral("|3|1000000|")));
}

TEST_F(EngineAssetsTest, WrongSizeIsIncompleteWithoutHashing) {
    // One byte too few and one too many: the size must match exactly. Even with force set, the
    // error is the one for size, not for the checksum.
    for (const QByteArray& content : {QByteArray("ab"), QByteArray("abcd")}) {
        writeAll(base(), content);
        EXPECT_EQ(verifyError(true), QStringLiteral("The bundled model is incomplete: base.gguf. Reinstall the full "
                                                    "app; do not move its internal files."));
        EXPECT_FALSE(cached(QStringLiteral("base.gguf")));
        EXPECT_FALSE(cached(QStringLiteral("acoustic.gguf"))) << "the second file is not looked at";
    }
}

TEST_F(EngineAssetsTest, MissingModelPassesTheFileErrorThrough) {
    QFile::remove(acoustic());
    try {
        assets.verify(false);
        FAIL() << "verify succeeded";
    } catch (const std::system_error& error) {
        // A missing file surfaces as a system_error with its error code, not as the "incomplete"
        // message used for a wrong size.
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    }
    EXPECT_TRUE(cached(QStringLiteral("base.gguf"))) << "the base model was verified first";
}

TEST_F(EngineAssetsTest, AModelThatIsAFifoIsRefusedWithoutWaitingOnIt) {
    QFile::remove(base());
    // Opening a FIFO for reading normally blocks until a writer appears, so a plain open would
    // hang here. EXPECT_EXIT runs each check in a child process and matches the pattern against
    // its standard error.
    makeFifo(base());
    EXPECT_EXIT(exitWithFailureOf([&] { FileDigest::sha256(base()); }), testing::ExitedWithCode(0),
                "base.gguf: Not a regular file$");
    EXPECT_EXIT(exitWithFailureOf([&] { assets.verify(true); }), testing::ExitedWithCode(0),
                "The bundled model is incomplete: base.gguf");
}

TEST_F(EngineAssetsTest, EngineThatCannotRunFailsBeforeAnyModel) {
    // With the base model gone too, getting the engine's message proves that the engine is checked
    // first. It covers both a file without execute permission and no file at all.
    QFile::remove(base());
    const QString message =
        QStringLiteral("The bundled voice engine is missing. Reinstall the complete Fennimar Voice app.");
    ::chmod(QFile::encodeName(tree.engine()).constData(), 0644);
    EXPECT_EQ(verifyError(false), message);
    QFile::remove(tree.engine());
    EXPECT_EQ(verifyError(false), message);
}

TEST(BundledModels, AreTheTwoModelFilesInArgumentOrder) {
    // The order is part of the contract: the fixture and the engine's command line also put the
    // base model before the acoustic one.
    const ModelTable& table = EngineAssets::bundledModels();
    EXPECT_EQ(table[0].fileName, QStringLiteral("VoxCPM2-BaseLM-Q8_0.gguf"));
    EXPECT_EQ(table[1].fileName, QStringLiteral("VoxCPM2-Acoustic-F16.gguf"));
}

}  // namespace
