/*
 * Runs the installation self-test inside the test process and compares three results with each
 * other: the printed lines, the JSON report and the files left in the test library. The first test
 * skips the model check and runs twice in one root, so the second run shows what is replaced and
 * what is kept. The other is built only when MAKE_TEST_MODELS is defined; it runs once on intact
 * models, changes one byte and expects the next run to stop with the earlier report untouched.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>

#include "engine_install.h"
#include "self_test_fixture.h"

namespace {

// Stands first in the report's passed list but is never printed as a PASS line, which is why 74
// printed names go with a count of 75.
const QString skipEntry = QStringLiteral("logic tests only: bundled models not verified");

// A value that is not an array gives an empty list, so a missing key shows up as a failed
// comparison.
QStringList strings(const QJsonValue& array) {
    QStringList list;
    for (const QJsonValue& value : array.toArray()) list << value.toString();
    return list;
}

// The first and last names of each group, where the order could go wrong.
const QStringList landmarks = {
    "empty script splitting",
    "bundled MP3 encoder produces playable audio",
    "1.0.x workspaces decode with the new optional fields",
    "high-water mark keeps displayed progress from moving backwards",
    "history lists takes from every project, newest first",
    "deleting a project removes it and preserves at least one project",
    "resetting dictionary restores default rule set",
    "Workspace defaults to 4 CPU threads and 32 GPU layers",
    "Turbo profile maxes out CPU worker threads and full GPU acceleration",
    "Guided Calibration Scripts are defined for maximum voice likeness across all languages",
    "Workspace preserves autoCheckUpdates setting through JSON",
};

class InstallationTestsTest : public SelfTestFixture {};

TEST_F(InstallationTestsTest, ALogicRunPassesSeventyFourChecksInOrderAndReportsThemWithTheAssetEntryFirst) {
    const SelfTestRun first = run({.skipAssets = true}, assets());
    ASSERT_FALSE(first.failure) << first.failure->toStdString();
    const QStringList names = passLines(first.lines);
    ASSERT_EQ(names.size(), 74);
    // removeDuplicates changes the list it is called on and returns how many entries it removed,
    // so it works on a copy and 0 means the names are unique.
    EXPECT_EQ(QStringList(names).removeDuplicates(), 0);
    // indexOf gives -1 for a missing name, so starting at -1 makes even the first landmark fail
    // when it is absent.
    qsizetype at = -1;
    for (const QString& landmark : landmarks) {
        const qsizetype found = names.indexOf(landmark);
        EXPECT_GT(found, at) << landmark.toStdString();
        at = found;
    }
    EXPECT_EQ(first.lines.size(), 75) << "one PASS line per check and the closing line, nothing else";
    EXPECT_EQ(first.lines.last(), QStringLiteral("All 75 installation tests passed. ") + reportFile());

    const QJsonObject report = this->report();
    // QJsonObject returns its keys sorted, so this alphabetical list pins the whole set: an added
    // key fails as well as a missing one.
    EXPECT_EQ(report.keys(), (QStringList{"architecture", "count", "minimumOS", "passed", "realGeneration", "resources",
                                          "testLibrary", "timestamp"}));
    EXPECT_EQ(strings(report["passed"]), QStringList{skipEntry} + names);
    EXPECT_EQ(report["count"].toInt(), 75);
    EXPECT_EQ(report["architecture"].toString(), QStringLiteral("x86_64"));
    EXPECT_EQ(report["minimumOS"].toString(), QStringLiteral("Debian 12"));
    EXPECT_EQ(report["realGeneration"], QJsonValue(false));
    EXPECT_EQ(report["resources"].toString(), resources());
    // Must hold before front() is called, which needs a list that is not empty.
    ASSERT_EQ(testLibraries().size(), 1);
    EXPECT_EQ(report["testLibrary"].toString(), root() + u'/' + testLibraries().front());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"))
                    .match(report["timestamp"].toString())
                    .hasMatch());
    // The raw bytes are read because parsing turns an escaped slash back into a plain one and
    // would hide how the path was written.
    QFile bytes(reportFile());
    ASSERT_TRUE(bytes.open(QIODevice::ReadOnly));
    const QByteArray text = bytes.readAll();
    EXPECT_FALSE(text.contains(QFile::encodeName(resources()))) << "slashes are written \\/";
    EXPECT_TRUE(text.contains(QFile::encodeName(resources()).replace("/", "\\/")));
    // Qt keeps one hex digit each for owner, user, group and other, so 0x0077 selects the group
    // and other bits, and 0 means neither has access.
    EXPECT_EQ(QFileInfo(reportFile()).permissions() & 0x0077, 0);

    const QString library = root() + u'/' + testLibraries().front();
    for (const char* fixture : {"tone.wav", "Voices/normalized.wav", "joined.wav", "offline.mp3", "tail-test.log",
                                "history/workspace.json", "test-audiogram.mp4", "test-mixed-bgm.wav"}) {
        EXPECT_TRUE(QFile::exists(library + u'/' + QLatin1String(fixture))) << fixture;
    }

    // The same root again: the run adds a second library, while the report at the fixed path is
    // replaced.
    const SelfTestRun second = run({.skipAssets = true}, assets());
    ASSERT_FALSE(second.failure);
    ASSERT_EQ(testLibraries().size(), 2);
    const QString replaced = this->report()["testLibrary"].toString();
    // The local report still holds the first run's values, parsed before the second run.
    EXPECT_NE(replaced, report["testLibrary"].toString());
    EXPECT_TRUE(testLibraries().contains(QFileInfo(replaced).fileName()));
}

#if defined(MAKE_TEST_MODELS)

TEST_F(InstallationTestsTest, VerifiedModelsGiveTheirEntryAndOneChangedByteEndsTheRunBeforeAnyCheck) {
    linkEngine(assets(), QStringLiteral(FAKE_ENGINE));
    const EngineAssets models = installTinyModels(assets(), QStringLiteral(MAKE_TEST_MODELS));
    const SelfTestRun verified = run({}, models);
    ASSERT_FALSE(verified.failure) << verified.failure->toStdString();
    EXPECT_EQ(strings(report()["passed"]).first(), QStringLiteral("bundled engine and both model SHA-256 checksums"));
    EXPECT_EQ(passLines(verified.lines).size(), 74);
    // Keeps the successful report's bytes to compare after the failed run.
    QFile earlier(reportFile());
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    const QByteArray before = earlier.readAll();

    // Same size, same time: only the full hash sees it, which the cached fingerprint would have skipped.
    QFile acoustic(models.model(1));
    // ReadWrite leaves the existing content in place, so the size stays the same.
    ASSERT_TRUE(acoustic.open(QIODevice::ReadWrite));
    // Taken before the write, which would give the file a new time.
    const QDateTime modified = QFileInfo(acoustic).lastModified();
    acoustic.seek(100);
    const char byte = acoustic.read(1).at(0);
    // Reading one byte moved the position to 101, so it goes back to overwrite the byte just read.
    acoustic.seek(100);
    // Flipping the lowest bit gives a different value whatever the byte was.
    acoustic.write(QByteArray(1, char(byte ^ 1)));
    acoustic.setFileTime(modified, QFileDevice::FileModificationTime);
    acoustic.close();

    const SelfTestRun damaged = run({}, models);
    EXPECT_EQ(damaged.failure,
              QStringLiteral("Model checksum failed: VoxCPM2-Acoustic-F16.gguf. Reinstall a trusted copy of the app."));
    // No PASS line at all shows that the models are verified before the first check.
    EXPECT_TRUE(damaged.lines.isEmpty());
    QFile after(reportFile());
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
    EXPECT_EQ(testLibraries().size(), 2) << "the failed run keeps its test library";
}

#endif

}  // namespace
