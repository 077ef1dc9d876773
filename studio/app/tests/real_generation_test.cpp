#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>

#include "self_test_fixture.h"

namespace {

// The stand-in engine as a real run prints it: the base model's 28 layers over about half a second, the
// initialisation and graph lines, 0.8 s of synthesis, then the audio and the saved file. A take that becomes a voice
// reference must last at least 3 s.
QString engineRun(const QString& takeSeconds) {
    // The 28 layer lines with a sleep of 0.018 s each take about 0.504 s.
    QString script;
    for (int layer = 0; layer < 28; ++layer) {
        script += QStringLiteral("say create_tensor: loading tensor blk.%1.attn_q.weight\nsleep 0.018\n").arg(layer);
    }
    // The arg call applies to this literal alone and fills both places marked %1, so the length of
    // the audio and the length reported for it agree.
    return script + QStringLiteral(
                        "say VoxCPM2Runtime: initialized (embedding_scale=1.000)\n"
                        "say VoxCPM2Runtime: built decode_front_half graph (timesteps=10)\n"
                        "sleep 0.8\nwav %1\nsay Audio: %1s, 96000 samples\n"
                        "say Elapsed: 1.400s, RTF=0.700\nsay WAV saved: take\n")
                        .arg(takeSeconds);
}

// The processes whose parent is this one.
int children() {
    int count = 0;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // A process can end between the listing and this open, so a missing stat file is skipped.
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray line = stat.readAll();
        // pid (name) state ppid ...: the name may hold spaces, so count from its closing parenthesis.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // After the cut the fields start with the state: "42 (a b) S 7 ..." leaves "S" and "7", so
        // index 1 is the parent. The comparison adds 1 or 0. A child that ended but was not yet
        // reaped still has its entry and counts too.
        count += fields.size() > 1 && fields[1].toInt() == getpid();
    }
    return count;
}

QStringList fileNames(const QString& folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }

class RealGenerationTest : public SelfTestFixture {};

TEST_F(RealGenerationTest, GenerationAddsSevenChecksTheJobFoldersAndTheReferenceAndLeavesNoEngineRunning) {
    const SelfTestRun generated =
        run({.generation = true, .skipAssets = true}, fakeEngine(engineRun(QStringLiteral("4"))));
    ASSERT_FALSE(generated.failure) << generated.failure->toStdString();
    const QStringList names = passLines(generated.lines);
    // The 74 logic checks come first and the 7 generation checks follow, so mid(74) below is
    // exactly the added part.
    ASSERT_EQ(names.size(), 81);
    EXPECT_EQ(names.mid(74),
              (QStringList{"real synthesis from bundled models, no API or external executable",
                           "live progress never moves backwards", "live progress reports real engine stages",
                           "synthesis timing is measured for estimates",
                           "intermediate part files are removed after the take is saved",
                           "real reference-conditioned synthesis with synthetic test voice",
                           "actual engine child process cancellation"}));
    EXPECT_TRUE(generated.lines.contains(QStringLiteral("Loading the voice model"))) << "the captions are printed";
    // The 81 printed checks and the entry for the skipped assets, which has no PASS line, make 82.
    EXPECT_EQ(generated.lines.last(), QStringLiteral("All 82 installation tests passed. ") + reportFile());
    EXPECT_EQ(report()["count"].toInt(), 82);
    EXPECT_EQ(report()["realGeneration"], QJsonValue(true));

    const QString library = report()["testLibrary"].toString();
    EXPECT_TRUE(QFile::exists(library + QStringLiteral("/Voices/synthetic-reference.wav")));
    const QStringList jobs = QDir(library + QStringLiteral("/Jobs")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // One job each for the plain synthesis, the one with a reference voice and the cancelled one.
    ASSERT_EQ(jobs.size(), 3);
    int takes = 0;
    for (const QString& job : jobs) {
        const QStringList files = fileNames(library + QStringLiteral("/Jobs/") + job);
        EXPECT_TRUE(files.filter(QRegularExpression(QStringLiteral("^part-"))).isEmpty())
            << files.join(' ').toStdString();
        // contains gives a bool, which adds 1 for a folder with a finished take.
        takes += files.contains(QStringLiteral("take.wav"));
    }
    EXPECT_EQ(takes, 2) << "the cancelled job makes none";
    // The self-test runs inside this process, so an engine left behind would appear as its child.
    EXPECT_EQ(children(), 0);
}

TEST_F(RealGenerationTest, AnEngineWithoutProgressFailsTheStagesCheckByName) {
    // The script delivers audio but no loading or stage lines. Synthesis passes, and progress that
    // never comes cannot move backwards, so the third check is the first to fail and the two names
    // before it remain.
    const SelfTestRun quiet = runGeneration(fakeEngine(QStringLiteral("wav 4\nsay Audio: 4s\n")));
    EXPECT_EQ(quiet.failure, QStringLiteral("Test failed: live progress reports real engine stages"));
    EXPECT_EQ(passLines(quiet.lines), (QStringList{"real synthesis from bundled models, no API or external executable",
                                                   "live progress never moves backwards"}));
}

TEST_F(RealGenerationTest, ATakeUnderOneSecondFailsThePlainSynthesis) {
    // The audio is valid but lasts 0.8 s, so the very first check fails and no PASS line is
    // printed.
    const SelfTestRun shortTake = runGeneration(fakeEngine(engineRun(QStringLiteral("0.8"))));
    EXPECT_EQ(shortTake.failure,
              QStringLiteral("Test failed: real synthesis from bundled models, no API or external executable"));
    EXPECT_TRUE(passLines(shortTake.lines).isEmpty());
}

}  // namespace
