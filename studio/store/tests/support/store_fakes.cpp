/*
 * Implements fakes for the desktop bus, desktop services, audio output and microphone, and joins
 * them into the StudioPlatform a store is given. Calls are noted in public members, and the
 * answers come from flags a test can change at any time. Test and store share the fakes through
 * shared pointers, so both see the same state. Recordings take their length from a virtual clock
 * instead of real time.
 */
#include "store_fakes.h"

#include <QFileInfo>
#include <algorithm>
#include <optional>

#include "audio/audio_file_error.h"
#include "audio/tests/test_signals.h"

void RecordingBus::notify(const QString& title, const QString& body) { notifications.push_back({title, body}); }

void RecordingBus::setBadge(qint64 count) { badges.push_back(count); }

// A refused call leaves no entry, so shownItems lists successes alone.
bool RecordingBus::showItems(const QString& path) {
    if (!isConnected || !fileManager) return false;
    shownItems.push_back(path);
    return true;
}

// The request is noted whatever the answer, so a test can see what was tried even when it is set
// to fail.
bool RecordingServices::openUrl(const QUrl& url) {
    openedUrls.push_back(url);
    return answer;
}

bool RecordingServices::openFile(const QString& path) {
    openedFiles.push_back(path);
    return answer;
}

void RecordingServices::reveal(const QString& path) { revealed.push_back(path); }

namespace {

// One second of audio that never moves or ends by itself: the position changes only through
// setCurrentTime(), held between 0 and 1, and the finished handler is dropped. Stops are counted
// in the device that opened it, which must therefore outlive it.
class FakeOutput : public AudioOutput {
public:
    explicit FakeOutput(int& stops) : stops_(stops) {}

    double duration() const override { return 1; }
    double currentTime() const override { return time_; }
    void setCurrentTime(double seconds) override { time_ = std::clamp(seconds, 0.0, 1.0); }
    void setRate(float) override {}
    bool play() override { return playing_ = true; }
    void pause() override { playing_ = false; }
    void stop() override {
        playing_ = false;
        ++stops_;
    }
    bool isPlaying() const override { return playing_; }
    void setFinishedHandler(std::function<void()>) override {}

private:
    int& stops_;
    double time_ = 0;
    bool playing_ = false;
};

// started_ holds the clock's time at record() and also tells whether a recording is running. No
// file exists before stop().
class FakeRecording : public AudioInput {
public:
    FakeRecording(QString path, int sampleRate, std::shared_ptr<VirtualClock> clock)
        : path_(std::move(path)), sampleRate_(sampleRate), clock_(std::move(clock)) {}

    bool record(double) override {
        started_ = clock_->seconds();
        return true;
    }
    void stop() override {
        // A stop without a recording, or a second one, returns here and so does not overwrite the
        // file.
        if (!started_) return;
        // If the clock went from 2 to 5 seconds, the file holds a tone of 3 seconds.
        const double seconds = clock_->seconds() - *started_;
        started_.reset();
        TestSignals::writeWav(path_, TestSignals::sine(sampleRate_, 220, 0.3f, seconds), sampleRate_);
    }

private:
    QString path_;
    int sampleRate_;
    std::shared_ptr<VirtualClock> clock_;
    std::optional<double> started_;
};

}  // namespace

std::unique_ptr<AudioInput> FakeInputDevice::create(const QString& path, const RecordingSettings& settings) {
    paths.push_back(path);
    return std::make_unique<FakeRecording>(path, settings.sampleRate, clock_);
}

std::unique_ptr<AudioOutput> FakeAudioDevice::open(const QString& path) {
    // Throws before counting, so opened holds successful opens only.
    if (!QFileInfo(path).isFile()) throw AudioFileError(QStringLiteral("The audio file could not be read."));
    ++opened;
    return std::make_unique<FakeOutput>(stops);
}

StudioPlatform FakePlatform::platform() const {
    // The time and active callbacks capture the shared pointers, not the values, so a test that
    // changes *now or *active changes what a running store sees.
    return StudioPlatform{
        .bus = bus,
        .services = services,
        .system = system,
        .now = [clock = now] { return *clock; },
        .isActive = [state = active] { return *state; },
        .audioOutput = audio,
        .playerTimers = AudioOutputs::eventLoopTimers(),
        .audioInput = microphone,
        // The clock lives as long as the platform's timers, whoever holds them last.
        .recorderTimers = [clock = recorderClock](std::chrono::milliseconds interval,
                                                  std::function<void()> tick) { return clock->timers()(interval, std::move(tick)); },
    };
}
