/*
 * Drives VoiceEngine::generate through whole jobs with the fake engine in place of the real one. A
 * test sets a script and the job's fields, calls run() and then inspects the result, the recorded
 * updates and the files left in the job folder. The script travels in the environment variable
 * FAKE_ENGINE, which the engine process inherits, so it must be set before run(). Where a test
 * needs to see how the engine was called, the script's "dump" command writes that to a file
 * outside the job folder.
 */
#include <QDir>
#include <QJsonDocument>
#include <future>
#include <mutex>
#include <thread>

#include "audio/audio_files.h"
#include "bridge/cancellation_error.h"
#include "bridge/voice_engine.h"
#include "bridge_fixture.h"
#include "model/json_codec.h"
#include "model/voice_error.h"

namespace {

using namespace std::chrono_literals;

// The fake engine's log lines for one run that walks through every phase.
const char* const phasedRun =
    "say create_tensor: loading tensor blk.13.attn_q.weight\nsleep 0.3\n"
    "say VoxCPM2Runtime: initialized (embedding_scale=1)\n"
    "say VoxCPM2Runtime: built decode_front_half graph (timesteps=10)\nsleep 0.6\n"
    "wav 1\nsay Audio: 1.00s, 48000 samples\nsay WAV saved: part.wav\n";

// Member order matters here: tree comes before assets, and libraryDir before library and dump,
// because the later ones are initialised from the earlier. A test body can call run() several
// times, and control, job and updates_ carry over between those calls.
class VoiceEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        tree.linkEngine(FAKE_ENGINE);
        job.text = QStringLiteral("First sentence here. [pause 0.3s] And the second one.");
        job.projectID = QUuid::createUuid();
        job.segmentID = QUuid::createUuid();
    }

    // Runs the job; "" on success, otherwise the error's text or "cancelled".
    QString run(double timeout = 30) {
        // Exceptions other than these two, such as a std::system_error, are left to fail the test.
        try {
            result = VoiceEngine::generate(job, library, assets, control, std::nullopt, record, timeout);
            return {};
        } catch (const CancellationError&) {
            return QStringLiteral("cancelled");
        } catch (const VoiceError& error) {
            return error.errorDescription();
        }
    }
    // emplace destroys the previous ScopedEnv before it builds the new one, so two settings of the
    // variable don't overlap.
    void script(const QString& commands) { fake.emplace("FAKE_ENGINE", commands.toUtf8()); }
    // An empty name gives the job folder itself, with a slash at the end.
    QString jobFile(const QString& name) const {
        return library.url(QStringLiteral("Jobs/") + JsonForm::uuidString(job.id) + u'/' + name);
    }
    QStringList jobFiles() const {
        return QDir(jobFile(QString())).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    }
    std::vector<GenerationUpdate> updates() {
        const std::lock_guard guard(lock);
        return updates_;
    }
    // Every recorded argument list of the fake's "dump" command, one per run.
    std::vector<QStringList> dumpedArguments() const {
        // Relies on "-t" being the first argument of a run: it opens a new list, and without it
        // runs.back() would have no list to add to. In each list index 0 is "-t", 1 the spoken
        // text and 3 the output path.
        std::vector<QStringList> runs;
        for (const QString& line : QString::fromUtf8(readAll(dump)).split(u'\n')) {
            if (line == QStringLiteral("arg -t")) runs.emplace_back();
            if (line.startsWith(QStringLiteral("arg "))) runs.back() << line.mid(4);
        }
        return runs;
    }

    TempTree tree;
    QTemporaryDir libraryDir;
    LocalLibrary library{libraryDir.path()};
    EngineAssets assets{tree.resources()};
    JobControl control;
    VoiceJob job;
    GenerationResult result;
    // Lies beside the Jobs folder, so it doesn't show up in jobFiles().
    QString dump = libraryDir.path() + QStringLiteral("/dump.txt");
    std::optional<ScopedEnv> fake;
    std::mutex lock;
    std::vector<GenerationUpdate> updates_;
    // Takes the same lock as updates(), so a test can copy the list while a job is still adding to
    // it.
    ProgressCallback record = [this](const GenerationUpdate& u) {
        const std::lock_guard guard(lock);
        updates_.push_back(u);
    };
};

// The script is checked before the folder is made, so no trace of the job may exist.
TEST_F(VoiceEngineTest, EmptyScriptCreatesNothing) {
    job.text = QStringLiteral(" \n\t ");
    EXPECT_EQ(run(), QStringLiteral("The script is empty."));
    EXPECT_FALSE(QFileInfo::exists(jobFile(QString())));
}

TEST_F(VoiceEngineTest, SpeaksEachChunkAndJoinsThemWithThePause) {
    // phasedRun ends with a line break, so "dump" becomes a command of its own.
    script(QString::fromLatin1(phasedRun) + QStringLiteral("dump ") + dump);
    ASSERT_EQ(run(), QString());

    EXPECT_EQ(result.path, QStringLiteral("Jobs/") + JsonForm::uuidString(job.id) + QStringLiteral("/take.wav"));
    // Two parts of 1 second and a pause of 0.3, with 0.05 seconds put in at each of the two joins:
    // 2.4 in all.
    EXPECT_NEAR(result.duration, 1 + 0.05 + 0.3 + 0.05 + 1, 1e-3);
    EXPECT_EQ(result.characters, QStringLiteral("First sentence here.And the second one.").size());
    EXPECT_GT(result.synthesisSeconds, 0) << "seen by polls, so only roughly the engine's own time";
    // Each engine run sleeps 0.3 + 0.6 seconds, and the two runs follow one another.
    EXPECT_GE(result.totalSeconds, 2 * 0.9);
    EXPECT_EQ(jobFiles(), (QStringList{"engine.log", "request.json", "take.wav"}));
    EXPECT_EQ(permissions(jobFile(QString())), 0700u);
    EXPECT_EQ(permissions(jobFile(QStringLiteral("engine.log"))), 0600u);
    EXPECT_EQ(readAll(jobFile(QStringLiteral("engine.log"))).count("WAV saved"), 2);

    const QByteArray request = readAll(jobFile(QStringLiteral("request.json")));
    EXPECT_FALSE(request.contains('\n')) << "written compactly";
    EXPECT_EQ(VoiceJob::fromJson(QJsonDocument::fromJson(request).object()), job);

    const std::vector<QStringList> runs = dumpedArguments();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0][1], QStringLiteral("First sentence here."));
    // File numbers follow the item index. The pause is item 1, so the second spoken part is 002,
    // and the value at index 9 likewise goes from 42 to 44.
    EXPECT_EQ(runs[0][3], jobFile(QStringLiteral("part-000.wav")));
    EXPECT_EQ(runs[0][9], QStringLiteral("42"));
    EXPECT_EQ(runs[1][3], jobFile(QStringLiteral("part-002.wav")));
    EXPECT_EQ(runs[1][9], QStringLiteral("44"));
    EXPECT_EQ(runs[1].mid(runs[1].size() - 2), (QStringList{assets.model(0), assets.model(1)}));
}

TEST_F(VoiceEngineTest, ProgressFollowsTheEngineAndNeverMovesBack) {
    script(QString::fromLatin1(phasedRun));
    ASSERT_EQ(run(), QString());
    const std::vector<GenerationUpdate> all = updates();
    ASSERT_GE(all.size(), 4u);
    // The final update shows at least 0.97 and never less than the tick before it.
    const GenerationUpdate& last = all.back();
    EXPECT_EQ(last, (GenerationUpdate{3, 3, GenerationPhase::saving, std::max(0.97, all[all.size() - 2].fraction),
                                      std::nullopt, QStringLiteral("Saving the audio take")}));

    // Collects the phases of the first item. The sorted check below depends on GenerationPhase
    // listing its values in the order in which the engine passes through them.
    std::vector<GenerationPhase> firstPartPhases;
    // Leaves out the final update, which has no part label and counts all 3 parts as complete.
    for (size_t i = 0; i + 1 < all.size(); ++i) {
        if (i > 0) {
            EXPECT_GE(all[i].fraction, all[i - 1].fraction) << i;
        }
        EXPECT_LE(all[i].fraction, 0.995);
        EXPECT_EQ(all[i].totalParts, 3);
        EXPECT_TRUE(all[i].message.endsWith(QStringLiteral(" (part %1 of 3)").arg(all[i].completedParts + 1)));
        if (all[i].completedParts == 0) firstPartPhases.push_back(all[i].phase);
    }
    EXPECT_EQ(all.front().message, QStringLiteral("Starting the voice engine (part 1 of 3)"));
    EXPECT_TRUE(std::is_sorted(firstPartPhases.begin(), firstPartPhases.end()));
    EXPECT_NE(std::find(firstPartPhases.begin(), firstPartPhases.end(), GenerationPhase::synthesizing),
              firstPartPhases.end());
    const auto pause = std::find_if(all.begin(), all.end(), [](const auto& u) { return u.completedParts == 1; });
    ASSERT_NE(pause, all.end());
    EXPECT_EQ(pause->message, QStringLiteral("Preparing the voice (part 2 of 3)"));
}

// With the engine file gone, an attempt to start it would fail the job. The single item also means
// that the message has no part label.
TEST_F(VoiceEngineTest, PauseOnlyScriptNeedsNoEngine) {
    QFile::remove(tree.engine());
    job.text = QStringLiteral("[pause 1s]");
    ASSERT_EQ(run(), QString());
    EXPECT_NEAR(result.duration, 1.0, 1e-3);
    EXPECT_EQ(result.characters, 0);
    EXPECT_EQ(result.synthesisSeconds, 0);
    ASSERT_FALSE(updates().empty());
    EXPECT_EQ(updates().front().message, QStringLiteral("Preparing the voice"));
}

// The short part lasts 0.05 seconds, under the limit of 0.1. The missing reference is noticed
// after the log and the request are written but before an engine starts, so those two files exist
// in that case too.
TEST_F(VoiceEngineTest, FailuresKeepTheJobFilesAndWriteNoTake) {
    struct Case {
        const char* name;
        QString script;
        std::optional<QString> reference;
        double timeout;
        QString expected;
    };
    const Case cases[] = {
        {"short part", QStringLiteral("wav 0.05"), std::nullopt, 30,
         QStringLiteral("The engine produced an empty take. Try a different sentence.")},
        {"engine failure", QStringLiteral("say oops\nexit 1"), std::nullopt, 30,
         QStringLiteral("The voice engine stopped (code 1). See the job log; try a shorter segment or CPU mode.")},
        {"engine killed", QStringLiteral("raise 9"), std::nullopt, 30,
         QStringLiteral("The voice engine stopped (code 9). See the job log; try a shorter segment or CPU mode.")},
        {"time-out", QStringLiteral("sleep 10"), std::nullopt, 0.5,
         QStringLiteral("Generation took more than 15 minutes for one part. Try a shorter segment, Quick quality, "
                        "or CPU mode.")},
        {"missing reference", QStringLiteral("wav 1"), QStringLiteral("Voices/gone.wav"), 30,
         QStringLiteral("This job\u2019s voice reference is missing. Add the voice again before retrying.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new id gives each case its own folder, so files from an earlier case can't satisfy the
        // checks.
        job.id = QUuid::createUuid();
        job.reference = c.reference;
        script(c.script);
        EXPECT_EQ(run(c.timeout), c.expected);
        EXPECT_TRUE(QFileInfo::exists(jobFile(QStringLiteral("request.json"))));
        EXPECT_TRUE(QFileInfo::exists(jobFile(QStringLiteral("engine.log"))));
        EXPECT_FALSE(QFileInfo::exists(jobFile(QStringLiteral("take.wav"))));
    }
}

TEST_F(VoiceEngineTest, CancelDuringTheSecondPartKeepsWhatWasWritten) {
    // The first run writes its WAV and exits. The second matches the other "when", logs its line
    // and sleeps without writing a file, which is why part-002.wav is missing from the list below.
    script(QStringLiteral("when part-000.wav\nwav 1\nwhen part-002.wav\nsay second started\nsleep 30"));
    auto outcome = std::async(std::launch::async, [this] { return run(); });
    while (!readAll(jobFile(QStringLiteral("engine.log"))).contains("second started"))
        std::this_thread::sleep_for(10ms);
    control.cancel();
    EXPECT_EQ(outcome.get(), QStringLiteral("cancelled"));
    // Finished parts stay after a cancel, because they are removed only once the take is in place.
    EXPECT_EQ(jobFiles(), (QStringList{"engine.log", "part-000.wav", "pause-001.wav", "request.json"}));
}

// A speed of 1.005 is within the tolerance of 0.01 and changes nothing, 1.5 shortens 1 second to
// about 0.67, and a pitch of 2 keeps the length. No intermediate file may remain in any of the
// cases.
TEST_F(VoiceEngineTest, SpeedPitchAndMasteringLeaveOnlyTheTake) {
    struct Case {
        std::optional<double> speed, pitch;
        std::optional<bool> normalize;
        double duration;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, false, 1.0},
        {1.005, 0, std::nullopt, 1.0},
        {1.5, std::nullopt, std::nullopt, 1.0 / 1.5},
        {std::nullopt, 2, false, 1.0},
    };
    script(QStringLiteral("wav 1"));
    job.text = QStringLiteral("One part.");
    // The old take is planted before generate runs, so the folder has to exist already.
    QDir().mkpath(jobFile(QString()));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.speed.value_or(1) << " " << c.pitch.value_or(0));
        job.speed = c.speed;
        job.pitch = c.pitch;
        job.normalizeAudio = c.normalize;
        // All cases share one job id, so each run must replace a take that is already there.
        writeAll(jobFile(QStringLiteral("take.wav")), "left by an earlier attempt");
        ASSERT_EQ(run(), QString());
        EXPECT_NEAR(result.duration, c.duration, 0.01);
        EXPECT_NEAR(AudioFiles::inspect(library.url(result.path)), result.duration, 1e-9);
        EXPECT_EQ(jobFiles(), (QStringList{"engine.log", "request.json", "take.wav"}));
    }
}

// An unset value means 4 threads and 0 is raised to 1. From 3 threads up the engine runs at nice
// 0, below that at nice 10.
TEST_F(VoiceEngineTest, ThreadSettingSetsEngineThreadsAndPriority) {
    struct Case {
        std::optional<qint64> threads;
        const char* omp;
        const char* nice;
    };
    const Case cases[] = {{std::nullopt, "4", "0"}, {0, "1", "10"}, {2, "2", "10"}, {3, "3", "0"}};
    job.text = QStringLiteral("One part.");
    for (const Case& c : cases) {
        // The fake appends to the dump, so lines from an earlier case could satisfy the checks
        // below.
        QFile::remove(dump);
        script(QStringLiteral("wav 1\ndump ") + dump);
        job.cpuThreads = c.threads;
        ASSERT_EQ(run(), QString());
        const QString report = QString::fromUtf8(readAll(dump));
        EXPECT_TRUE(report.contains(QStringLiteral("env OMP_NUM_THREADS=%1\n").arg(c.omp))) << c.omp;
        EXPECT_TRUE(report.contains(QStringLiteral("nice %1\n").arg(c.nice))) << c.omp;
        EXPECT_TRUE(report.contains(QStringLiteral("env PATH=/usr/bin:/bin:/usr/sbin:/sbin\n")));
    }
}

}  // namespace
