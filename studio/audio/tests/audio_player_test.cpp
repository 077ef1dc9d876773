/*
 * Drives the audio player against a fake device and a clock that moves on command, so that
 * playback is tested without sound or waiting. The player asks the fake device for an output and
 * takes its position timer from the virtual clock; advancing that clock both fires the timer and
 * moves the fake output's time. Tests then compare what the player reports with the output's own
 * state, reached through the device's last pointer. Durations come from a table, while waveforms
 * need a real file on disk.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <map>

#include "audio/audio_file_error.h"
#include "audio/audio_player.h"
#include "audio_output_test_support.h"
#include "test_signals.h"

namespace {

using namespace std::chrono_literals;

// A file "playing" on the virtual clock: its time runs at the rate while it plays.
class FakeOutput : public AudioOutput {
public:
    FakeOutput(VirtualClock& clock, double duration, bool deviceAvailable)
        : clock_(clock), duration_(duration), deviceAvailable_(deviceAvailable) {}

    double duration() const override { return duration_; }
    // While playing, the time is derived from the last fixed point: with time_ at 1, half a second
    // on the clock at rate 1.5 gives 1.75. It is capped at the duration, but reaching it does not
    // end playback; a test calls finish for that.
    double currentTime() const override {
        return playing_ ? std::min(time_ + (clock_.seconds() - since_) * rate, duration_) : time_;
    }
    void setCurrentTime(double seconds) override {
        time_ = std::clamp(seconds, 0.0, duration_);
        // Restarting the count here keeps clock time that passed before the seek from being added
        // to the new position.
        since_ = clock_.seconds();
    }
    void setRate(float r) override { rate = r; }
    bool play() override {
        // Refusing before any state changes leaves the output stopped, as with a missing sound
        // device.
        if (!deviceAvailable_) return false;
        // Time spent paused must not count as played.
        since_ = clock_.seconds();
        playing_ = true;
        return true;
    }
    void pause() override { hold(); }
    void stop() override {
        hold();
        ++stops;
    }
    bool isPlaying() const override { return playing_; }
    void setFinishedHandler(std::function<void()> handler) override { finished_ = std::move(handler); }

    // The device reaching the end of the file.
    void finish() {
        // The state is final before the handler runs, so a player that queries the output from
        // inside it sees a stopped output at its end. A handler must have been set, as calling an
        // empty std::function throws.
        time_ = duration_;
        playing_ = false;
        finished_();
    }

    // Starting at 0 rather than 1 exposes a player that forgets to pass on its rate: the time
    // would stand still.
    float rate = 0;
    int stops = 0;

private:
    void hold() {
        // The time has to be taken while playing_ is still true; afterwards currentTime returns
        // the old time_ and the played stretch is lost.
        time_ = currentTime();
        playing_ = false;
    }

    VirtualClock& clock_;
    double duration_;
    bool deviceAvailable_;
    double time_ = 0;
    double since_ = 0;
    bool playing_ = false;
    std::function<void()> finished_;
};

class FakeOutputDevice : public AudioOutputDevice {
public:
    explicit FakeOutputDevice(VirtualClock& clock) : clock_(clock) {}

    std::unique_ptr<AudioOutput> open(const QString& path) override {
        // Only the table decides whether a path opens; the disk is not consulted, so a listed name
        // can play without existing.
        const auto file = durations.find(path);
        if (file == durations.end()) throw AudioFileError("The audio file could not be read.");
        // Availability is copied into the output, so changing the flag later affects only files
        // opened after that.
        auto output = std::make_unique<FakeOutput>(clock_, file->second, deviceAvailable);
        last = output.get();
        return output;
    }

    std::map<QString, double> durations;
    bool deviceAvailable = true;
    // Not owned: it is valid only as long as the caller of open keeps the output. A failed open
    // leaves it unchanged.
    FakeOutput* last = nullptr;

private:
    VirtualClock& clock_;
};

class AudioPlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureGuiApplication(); }

    AudioPlayerTest() {
        device->durations = {{"a.wav", 4.0}, {"b.wav", 2.5}};
    }

    // The clock is declared first so that it is destroyed last; the device refers to it, and the
    // player's timers remove themselves from it on destruction.
    VirtualClock clock;
    std::shared_ptr<FakeOutputDevice> device = std::make_shared<FakeOutputDevice>(clock);
    AudioPlayer player{device, clock.timers()};
};

TEST_F(AudioPlayerTest, StartsEmptyAndToggleWithNothingLoadedChangesNothing) {
    const auto playing = countEmissions(&player, &AudioPlayer::isPlayingChanged);
    player.toggle();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.position(), 0);
    EXPECT_EQ(player.duration(), 0);
    EXPECT_TRUE(player.waveform().isEmpty());
    EXPECT_FALSE(player.loadedURL());
    EXPECT_EQ(player.rate(), 1.0f);
    EXPECT_EQ(*playing, 0);
    EXPECT_EQ(clock.activeTimers(), 0u);
}

TEST_F(AudioPlayerTest, LoadWithoutAutoplayDescribesTheFileAndWaits) {
    const auto duration = countEmissions(&player, &AudioPlayer::durationChanged);
    player.load("a.wav", false);
    EXPECT_EQ(player.duration(), 4.0);
    EXPECT_EQ(player.loadedURL(), QString("a.wav"));
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(clock.activeTimers(), 0u);
    EXPECT_EQ(*duration, 1);
}

TEST_F(AudioPlayerTest, AutoplayedPositionFollowsEveryTenthOfASecond) {
    const auto position = countEmissions(&player, &AudioPlayer::positionChanged);
    player.load("a.wav", true);
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(clock.intervals(), std::vector<std::chrono::milliseconds>{100ms});
    clock.advance(50ms);
    EXPECT_EQ(player.position(), 0);
    clock.advance(50ms);
    EXPECT_DOUBLE_EQ(player.position(), 0.1);
    // The clock now stands at 0.35 s, but the last tick came at 0.3 s, and the position moves only
    // on ticks. Three ticks make three signals, so loading adds none.
    clock.advance(250ms);
    EXPECT_DOUBLE_EQ(player.position(), 0.3);
    EXPECT_EQ(*position, 3);
}

TEST_F(AudioPlayerTest, PauseStopsThePositionTimerAndKeepsThePosition) {
    player.load("a.wav", true);
    clock.advance(300ms);
    player.toggle();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(clock.activeTimers(), 0u);
    clock.advance(1s);
    EXPECT_DOUBLE_EQ(player.position(), 0.3);
    player.toggle();
    // The second that passed during the pause is not counted, and the new timer first ticks 100 ms
    // after playback resumes.
    clock.advance(100ms);
    EXPECT_NEAR(player.position(), 0.4, 1e-9);
}

TEST_F(AudioPlayerTest, PlayingFromWithinTheEndToleranceStartsAgainFromZero) {
    const struct {
        double at;
        double expected;
    } cases[] = {{3.995, 0.0}, {3.99, 0.0}, {3.98, 3.98}, {4.0, 0.0}};
    for (const auto& c : cases) {
        player.load("a.wav", false);
        player.seek(c.at);
        player.toggle();
        EXPECT_NEAR(device->last->currentTime(), c.expected, 1e-12) << c.at;
        player.stop();
    }
}

TEST_F(AudioPlayerTest, FinishShowsTheWholeDurationAndStops) {
    player.load("b.wav", true);
    clock.advance(1s);
    // The end arrives at 1 s on the clock, so the position must jump to 2.5 instead of keeping the
    // last tick.
    device->last->finish();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.position(), 2.5);
    EXPECT_EQ(clock.activeTimers(), 0u);
}

TEST_F(AudioPlayerTest, StopShowsZeroButTheDeviceResumesFromItsOwnTime) {
    player.load("a.wav", true);
    clock.advance(1s);
    player.stop();
    EXPECT_EQ(player.position(), 0);
    EXPECT_FALSE(player.isPlaying());
    player.toggle();
    // Stopping resets only the position shown; the output still stands at 1 s and plays on from
    // there.
    EXPECT_DOUBLE_EQ(device->last->currentTime(), 1.0);
    clock.advance(100ms);
    EXPECT_NEAR(player.position(), 1.1, 1e-9);
}

TEST_F(AudioPlayerTest, SeekMovesThePositionWithOrWithoutAFile) {
    player.seek(5);
    EXPECT_EQ(player.position(), 5);
    EXPECT_FALSE(player.loadedURL());

    player.load("a.wav", false);
    const struct {
        double to;
        double device;
    } cases[] = {{1.5, 1.5}, {-2, 0}, {9, 4}};
    for (const auto& c : cases) {
        player.seek(c.to);
        EXPECT_EQ(player.position(), c.to);
        EXPECT_EQ(device->last->currentTime(), c.device);
    }
}

TEST_F(AudioPlayerTest, RateSetBeforeLoadingAppliesToTheNextFile) {
    player.setRate(1.5f);
    player.load("a.wav", false);
    EXPECT_EQ(device->last->rate, 1.5f);
    player.setRate(0.75f);
    EXPECT_EQ(device->last->rate, 0.75f);
    player.load("b.wav", false);
    EXPECT_EQ(device->last->rate, 0.75f);
    EXPECT_EQ(player.rate(), 0.75f);
}

TEST_F(AudioPlayerTest, AFailedLoadKeepsThePreviousFileStopped) {
    QTemporaryDir dir;
    const QString tone = dir.filePath("tone.wav");
    // A real file is needed here, since a name known only to the table gives no waveform to
    // compare after the failed load.
    TestSignals::writeWav(tone, TestSignals::sine(48000, 440, 0.5f, 0.5));
    device->durations[tone] = 0.5;
    player.load(tone, true);
    clock.advance(200ms);
    const QList<float> waveform = player.waveform();
    ASSERT_EQ(waveform.size(), 100);

    EXPECT_THROW(player.load("missing.wav", true), AudioFileError);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.position(), 0);
    EXPECT_EQ(player.loadedURL(), tone);
    EXPECT_EQ(player.duration(), 0.5);
    EXPECT_EQ(player.waveform(), waveform);
    EXPECT_EQ(clock.activeTimers(), 0u);
}

TEST_F(AudioPlayerTest, TheOverviewHoldsThePeaksOfTheFileOrNothing) {
    QTemporaryDir dir;
    const QString tone = dir.filePath("tone.wav");
    TestSignals::writeWav(tone, TestSignals::concat({TestSignals::silence(48000, 0.5),
                                                     TestSignals::sine(48000, 440, 0.5f, 0.5)}));
    device->durations[tone] = 1.0;
    player.load(tone, false);
    ASSERT_EQ(player.waveform().size(), 100);
    // The 100 values cover 10 ms each: index 10 lies in the silent first half, and index 80 in the
    // tone, where over four cycles fit and reach the peak.
    EXPECT_EQ(player.waveform()[10], 0.0f);
    EXPECT_NEAR(player.waveform()[80], 0.5f, 0.01f);

    player.load("a.wav", false);  // the device plays it, but there is no file to scan
    EXPECT_TRUE(player.waveform().isEmpty());
    EXPECT_EQ(player.loadedURL(), QString("a.wav"));
}

TEST_F(AudioPlayerTest, WithoutASoundDeviceNothingPlays) {
    device->deviceAvailable = false;
    player.load("a.wav", true);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(clock.activeTimers(), 0u);
}

TEST_F(AudioPlayerTest, ClearUnloadsEverything) {
    player.load("a.wav", true);
    clock.advance(500ms);
    player.clear();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.position(), 0);
    EXPECT_EQ(player.duration(), 0);
    EXPECT_TRUE(player.waveform().isEmpty());
    EXPECT_FALSE(player.loadedURL());
    EXPECT_EQ(clock.activeTimers(), 0u);
    player.toggle();
    EXPECT_FALSE(player.isPlaying());
}

TEST_F(AudioPlayerTest, ADiscardedPlayerLeavesNoTimerBehind) {
    VirtualClock ownClock;
    auto ownDevice = std::make_shared<FakeOutputDevice>(ownClock);
    ownDevice->durations = {{"a.wav", 4.0}};
    {
        AudioPlayer own(ownDevice, ownClock.timers());
        own.load("a.wav", true);
        EXPECT_EQ(ownClock.activeTimers(), 1u);
    }
    EXPECT_EQ(ownClock.activeTimers(), 0u);
    // A timer that outlived the player would fire here and call into a destroyed object.
    ownClock.advance(1s);
}

}  // namespace
