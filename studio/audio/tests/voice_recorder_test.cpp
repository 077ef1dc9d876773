/*
 * Drives the voice recorder with a fake microphone and a virtual clock, so thirty seconds pass at
 * once and each failure can be chosen. A start asks the device for access, creates an input for a
 * new file and tells it to record; its outcome is visible only after the event loop has run. The
 * tests then read the recorder's state, the fake's counters and the number of timers still active.
 * The last test leaves the fakes and writes a real file through the system device.
 */
#include <gtest/gtest.h>

#include <sndfile.h>
#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <thread>

#include "audio/audio_file_error.h"
#include "audio/voice_recorder.h"
#include "audio_output_test_support.h"

namespace {

using namespace std::chrono_literals;

// Stands in for a microphone: it notes the time limit and the stops and returns the chosen answer,
// but writes no file.
struct FakeInput : AudioInput {
    FakeInput(bool starts, int& stoppedInputs) : starts(starts), stoppedInputs(stoppedInputs) {}
    bool record(double maxSeconds) override {
        limit = maxSeconds;
        return starts;
    }
    void stop() override {
        ++stops;
        ++stoppedInputs;
    }

    bool starts;
    int& stoppedInputs;  // outlives the input, which the recorder deletes when it replaces it
    double limit = 0;
    int stops = 0;
};

// The test sets the answers before a start and reads afterwards what the recorder asked for.
class FakeInputDevice : public AudioInputDevice {
public:
    void requestAccess(std::function<void(bool)> answer) override {
        if (answerFromAnotherThread) {
            // Joining means the answer has been given from the other thread before this call
            // returns, so the test needs no waiting or sleeping.
            std::thread([answer, granted = granted] { answer(granted); }).join();
        } else {
            answer(granted);
        }
    }

    std::unique_ptr<AudioInput> create(const QString& path, const RecordingSettings& settings) override {
        // Thrown before the path is noted, so a failed creation leaves no entry in paths.
        if (createError) throw AudioFileError(*createError);
        paths.push_back(path);
        sampleRate = settings.sampleRate;
        auto input = std::make_unique<FakeInput>(starts, stoppedInputs);
        // The recorder owns the input; this pointer is good only until the recorder lets go of it.
        // Counts that must survive that go to stoppedInputs.
        last = input.get();
        return input;
    }

    bool granted = true;
    bool answerFromAnotherThread = false;
    bool starts = true;
    std::optional<QString> createError;
    QStringList paths;
    int sampleRate = 0;
    FakeInput* last = nullptr;
    int stoppedInputs = 0;
};

class VoiceRecorderTest : public ::testing::Test {
protected:
    // The application must exist before the fixture's recorder is built, because the recorder
    // relies on the event loop.
    static void SetUpTestSuite() { ensureGuiApplication(); }

    void start() {
        recorder.start(folder.path());
        // Runs what the answer posted to this thread; before that, the recorder may not be
        // recording yet.
        QCoreApplication::processEvents();
    }

    QTemporaryDir folder;
    VirtualClock clock;
    std::shared_ptr<FakeInputDevice> device = std::make_shared<FakeInputDevice>();
    // Declared last, so it is built from a ready device and clock and is destroyed before them.
    VoiceRecorder recorder{device, clock.timers()};
};

TEST_F(VoiceRecorderTest, AGrantedStartRecordsIntoANewUuidNamedFile) {
    start();
    ASSERT_TRUE(recorder.recording());
    EXPECT_EQ(recorder.seconds(), 0);
    ASSERT_TRUE(recorder.url());
    const QFileInfo file(*recorder.url());
    EXPECT_EQ(file.absolutePath(), QDir(folder.path()).absolutePath());
    // An upper-case UUID in groups of 8, 4, 4, 4 and 12 hex digits.
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.wav$")
                    .match(file.fileName())
                    .hasMatch())
        << file.fileName().toStdString();
    EXPECT_EQ(device->last->limit, 30);
    EXPECT_EQ(device->sampleRate, 44100);
    EXPECT_FALSE(recorder.error());
}

TEST_F(VoiceRecorderTest, SecondsCountUpAndTheRecordingEndsAtThirty) {
    // Connected before the start, so that an emission during the start would be counted too.
    const auto seconds = countEmissions(&recorder, &VoiceRecorder::secondsChanged);
    start();
    clock.advance(1s);
    EXPECT_EQ(recorder.seconds(), 1);
    // Stops one second short of the limit to show that the recording doesn't end early.
    clock.advance(28s);
    EXPECT_EQ(recorder.seconds(), 29);
    EXPECT_TRUE(recorder.recording());
    EXPECT_EQ(device->last->stops, 0);
    clock.advance(1s);
    EXPECT_EQ(recorder.seconds(), 30);
    EXPECT_FALSE(recorder.recording());
    EXPECT_EQ(device->last->stops, 1);
    EXPECT_EQ(clock.activeTimers(), 0u);
    // Time after the end must change nothing: no further second, and no emission beyond the
    // thirty, one for each second.
    clock.advance(5s);
    EXPECT_EQ(recorder.seconds(), 30);
    EXPECT_EQ(*seconds, 30);
}

TEST_F(VoiceRecorderTest, StopEndsTheRecordingAndKeepsItsFileAndSeconds) {
    start();
    clock.advance(7s);
    const auto url = recorder.url();
    recorder.stop();
    EXPECT_FALSE(recorder.recording());
    EXPECT_EQ(recorder.seconds(), 7);
    // The file stays known after the stop, so the caller can still pick up the take.
    EXPECT_EQ(recorder.url(), url);
    EXPECT_EQ(device->last->stops, 1);
    EXPECT_EQ(clock.activeTimers(), 0u);
}

TEST_F(VoiceRecorderTest, FailedStartsReportThroughErrorOnly) {
    // One row for each step that can fail, in the order they run: access, creating the input,
    // starting it. Each gives its own message, and the creation error's text is passed on as it
    // is.
    const struct {
        bool granted;
        std::optional<QString> createError;
        bool starts;
        QString expected;
    } cases[] = {
        {false, std::nullopt, true, VoiceRecorder::accessRefusedMessage},
        {true, QString("Permission denied"), true, "Permission denied"},
        {true, std::nullopt, false, "The microphone could not start recording."},
    };
    for (const auto& c : cases) {
        // A new recorder for each row, because an error stays set after a later start.
        VoiceRecorder fresh(device, clock.timers());
        device->granted = c.granted;
        device->createError = c.createError;
        device->starts = c.starts;
        fresh.start(folder.path());
        QCoreApplication::processEvents();
        EXPECT_EQ(fresh.error(), c.expected);
        EXPECT_FALSE(fresh.recording());
        // No file is offered, not even in the last row, where the input was created before it
        // refused to start.
        EXPECT_FALSE(fresh.url());
        EXPECT_EQ(fresh.seconds(), 0);
        EXPECT_EQ(clock.activeTimers(), 0u);
    }
    EXPECT_EQ(VoiceRecorder::accessRefusedMessage,
              "No microphone is available. Connect one or choose an input in your sound settings, or import an "
              "audio file.");
}

TEST_F(VoiceRecorderTest, ASuccessfulStartLeavesAnEarlierErrorAsItWas) {
    device->granted = false;
    start();
    device->granted = true;
    start();
    EXPECT_TRUE(recorder.recording());
    // An error alone therefore doesn't mean that the latest start failed; recording() has to be
    // asked as well.
    EXPECT_EQ(recorder.error(), VoiceRecorder::accessRefusedMessage);
}

TEST_F(VoiceRecorderTest, AnAnswerFromAnotherThreadContinuesOnTheRecordersThread) {
    device->answerFromAnotherThread = true;
    recorder.start(folder.path());
    // The answer has already arrived, but on the other thread; the state changes only when this
    // thread handles its events.
    EXPECT_FALSE(recorder.recording());
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorder.recording());
}

TEST_F(VoiceRecorderTest, TwoRecordingsGetDifferentFilesAndTheFirstIsStopped) {
    start();
    start();
    ASSERT_EQ(device->paths.size(), 2);
    EXPECT_NE(device->paths[0], device->paths[1]);
    // Read from the device's counter, because the first input no longer exists and last points to
    // the second.
    EXPECT_EQ(device->stoppedInputs, 1) << "the first recording was stopped";
    EXPECT_EQ(device->last->stops, 0);
    // Only the second recording's timer is left; with both running, the seconds would count twice
    // as fast.
    EXPECT_EQ(clock.activeTimers(), 1u);
}

TEST(SystemAudioInput, AStoppedRecordingIsAPrivate44kMonoWav) {
    ensureGuiApplication();
    QTemporaryDir folder;
    const QString path = folder.filePath("take.wav");
    // Stopped without ever recording, so the file must be complete with no sound in it. The input
    // is destroyed at the end of this statement, before the file is examined.
    AudioInputs::systemDevice()->create(path, RecordingSettings{})->stop();
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask removes the file type bits; 0600 lets only the owner read and write.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    SF_INFO format{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &format);
    ASSERT_NE(file, nullptr);
    sf_close(file);
    EXPECT_EQ(format.samplerate, 44100);
    EXPECT_EQ(format.channels, 1);
    EXPECT_EQ(format.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // Hidden files are included, so nothing temporary may remain beside the take.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"take.wav"});
}

}  // namespace
