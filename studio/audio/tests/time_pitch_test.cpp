/*
 * Runs tempo and pitch changes on a two-second 440 Hz tone and measures the written file: its
 * bytes where the source should be copied, its length for tempo, and its zero-crossing frequency
 * for pitch. Each test writes its own output from the tone made in SetUp, so the cases don't build
 * on each other. The rows include values beyond the limits, which show where rate and cents are
 * clamped.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "model/voice_error.h"
#include "test_signals.h"

using namespace TestSignals;

namespace {

class TimePitchTest : public ::testing::Test {
protected:
    QTemporaryDir temp;
    QString path(const QString& name) const { return temp.filePath(name); }
    void SetUp() override { writeWav(path("tone.wav"), sine(48000, 440, 0.5f, 2)); }
    // The middle of the output, away from the processor's start and end.
    static std::vector<float> middle(const std::vector<float>& samples) {
        // Cuts a quarter from each end and keeps the middle half, one second of an output of
        // unchanged length.
        return {samples.begin() + std::ptrdiff_t(samples.size() / 4),
                samples.end() - std::ptrdiff_t(samples.size() / 4)};
    }
};

TEST_F(TimePitchTest, NeutralOrTooSlowSettingsCopyTheSource) {
    // Rows one to three lie at or very near rate 1 and 0 cents. The next two are too slow, and
    // 0.04 shows that the cents are then ignored as well. The last is not a number and is treated
    // the same way, though it asks for 100 cents.
    const struct {
        float rate, cents;
    } cases[] = {{1.0f, 0}, {1.005f, 0.5f}, {0.995f, -1.0f}, {0.04f, 300}, {0.05f, 0}, {std::nanf(""), 100}};
    for (const auto& c : cases) {
        AudioFiles::applyTimePitch(path("tone.wav"), path("out.wav"), c.rate, c.cents);
        EXPECT_EQ(bytes(path("out.wav")), bytes(path("tone.wav"))) << c.rate << " " << c.cents;
    }
}

TEST_F(TimePitchTest, LengthFollowsTheClampedRate) {
    // The source has 96000 frames, and the length is 96000 / rate: 1.25 gives 76800. Rate 3 acts
    // as 2 and gives 48000; 0.3 acts as 0.5 and gives 192000. Pitch alone leaves the length as it
    // was.
    const struct {
        float rate, cents;
        double frames;
    } cases[] = {{1.25f, 200, 76800}, {0.8f, 0, 120000}, {3.0f, 0, 48000}, {0.3f, 0, 192000}, {1.0f, 700, 96000}};
    for (const auto& c : cases) {
        AudioFiles::applyTimePitch(path("tone.wav"), path("out.wav"), c.rate, c.cents);
        AudioFileReader out(path("out.wav"));
        EXPECT_EQ(out.settings(), AudioFiles::wavSettings());
        EXPECT_NEAR(double(out.length()), c.frames, 2) << c.rate;
    }
}

TEST_F(TimePitchTest, PitchMovesTheFrequencyByTheCentsAndTempoLeavesIt) {
    // The frequency is 440 * 2^(cents / 1200): -700 gives 293.66 and 300 gives 523.25, whatever
    // the rate. 3000 cents acts as 2400, two octaves up, or 1760 Hz.
    const struct {
        float rate, cents;
        double hertz;
    } cases[] = {{1.0f, 1200, 880}, {1.0f, -700, 293.66}, {1.5f, 0, 440}, {0.75f, 300, 523.25}, {1, 3000, 1760}};
    for (const auto& c : cases) {
        AudioFiles::applyTimePitch(path("tone.wav"), path("out.wav"), c.rate, c.cents);
        // Half a percent is much less than a semitone, which is about 6 %.
        EXPECT_NEAR(frequency(middle(readMono(path("out.wav"))), 48000), c.hertz, c.hertz * 0.005)
            << c.rate << " " << c.cents;
    }
}

TEST_F(TimePitchTest, PassesEveryChannelThrough) {
    // The channels carry different tones, so a second channel copied from the first would measure
    // 440 Hz, not 660.
    writeWav(path("stereo.wav"), {sine(48000, 440, 0.5f, 1), sine(48000, 660, 0.5f, 1)});
    AudioFiles::applyTimePitch(path("stereo.wav"), path("out.wav"), 2.0f, 0);
    const AudioBuffer out = readAll(path("out.wav"));
    ASSERT_EQ(out.channelCount(), 2);
    EXPECT_NEAR(double(out.frameLength()), 24000, 2);
    EXPECT_NEAR(frequency(middle(out.channels[1]), 48000), 660, 3.3);
}

TEST_F(TimePitchTest, RefusesAnEmptyTake) {
    writeBytes(path("empty.wav"), pcm16Wav({}));
    try {
        // Rate 1.5 is far from neutral, so the call cannot end in the plain copy of the source.
        AudioFiles::applyTimePitch(path("empty.wav"), path("out.wav"), 1.5f, 0);
        FAIL();
    } catch (const VoiceError& error) {
        EXPECT_EQ(error.errorDescription(), "Audio take is empty or unreadable.");
    }
    EXPECT_FALSE(QFile::exists(path("out.wav")));
}

}  // namespace
