/*
 * Checks loudness measurement, peak limiting and file normalization against tones whose level can
 * be worked out on paper. The tests write a signal into a temporary folder, run normalize on it,
 * and compare the returned before and after loudness, the stored samples or the raw bytes with
 * what is expected. The limiter is tested on plain numbers, without files.
 */
#include "audio/audio_masterer.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>

#include "test_signals.h"

using namespace TestSignals;

namespace {

// BS.1770 is built so that a 997 Hz tone in one channel measures its RMS level in dB.
double toneLoudness(float amplitude) { return 20 * std::log10(amplitude / std::sqrt(2.0)); }

class AudioMastererTest : public ::testing::Test {
protected:
    QTemporaryDir temp;
    QString path(const QString& name) const { return temp.filePath(name); }
};

TEST_F(AudioMastererTest, MeasuresKnownSignalsUngated) {
    EXPECT_EQ(AudioMasterer::measureLUFS({}), -70);
    // Silence has no power and its logarithm would be minus infinity, so -70 is the floor reported
    // for both empty and silent input.
    EXPECT_EQ(AudioMasterer::measureLUFS(std::vector<float>(48000, 0.0f)), -70);
    for (const float amplitude : {1.0f, 0.5f, 0.1f, 0.01f})
        EXPECT_NEAR(AudioMasterer::measureLUFS(sine(48000, 997, amplitude, 2)), toneLoudness(amplitude), 0.1)
            << amplitude;
    // No gate: a tone followed by as much silence measures half the power.
    const auto tone = sine(48000, 997, 0.5f, 2);
    // The tone alone measures about -9.03, so the padded signal must give about -12.04; a gated
    // meter would skip the silence and stay near -9.03.
    EXPECT_NEAR(AudioMasterer::measureLUFS(concat({tone, silence(48000, 2)})),
                AudioMasterer::measureLUFS(tone) - 10 * std::log10(2.0), 0.01);
}

TEST(AudioMastererLimiter, BendsAboveTheKneeAndHoldsTheCeiling) {
    // The inputs run from below the knee, near 0.891, to far past full scale: 0.9 is barely bent,
    // 1.0 drops to 0.97407, and 1.2 and 50 both end at 0.999.
    const struct {
        float in, out;
    } cases[] = {{0.5f, 0.5f}, {0.89f, 0.89f}, {0.89125f, 0.89125f}, {0.9f, 0.89998f},
                 {1.0f, 0.97407f}, {1.1f, 0.99542f}, {1.2f, 0.999f}, {50.0f, 0.999f}};
    for (const auto& c : cases) {
        EXPECT_NEAR(AudioMasterer::limit(c.in), c.out, 1e-5) << c.in;
        EXPECT_NEAR(AudioMasterer::limit(-c.in), -c.out, 1e-5) << c.in;
    }
    EXPECT_EQ(AudioMasterer::limit(0.7f), 0.7f);
}

TEST_F(AudioMastererTest, BringsATakeToTheTargetInItsOwnFormat) {
    writeWav(path("quiet.wav"), sine(48000, 997, 0.1f, 2));
    // The tone starts near -23, so about 9 dB of gain lifts its peak to 0.28, too low for the
    // limiter to pull the result off target.
    const auto [before, after] = AudioMasterer::normalize(path("quiet.wav"), path("out.wav"), -14);
    EXPECT_NEAR(before, toneLoudness(0.1f), 0.1);
    EXPECT_NEAR(after, -14, 0.1);
    EXPECT_NEAR(AudioMasterer::measureLUFS(readMono(path("out.wav"))), -14, 0.1);
    EXPECT_EQ(bytes(path("out.wav")).size(), bytes(path("quiet.wav")).size());
    AudioFileReader out(path("out.wav"));
    EXPECT_EQ(out.settings(), AudioFiles::wavSettings());
}

TEST_F(AudioMastererTest, GainStopsAt24DecibelsEitherWay) {
    writeWav(path("faint.wav"), sine(48000, 997, 0.005f, 1));
    // From about -49 the target is 35 dB away, so the cap leaves the result near -25.
    const auto [faintBefore, faintAfter] = AudioMasterer::normalize(path("faint.wav"), path("up.wav"), -14);
    EXPECT_NEAR(faintAfter - faintBefore, 24, 0.05);

    // A float file keeps its sample format, so a full-scale tone survives to be turned down.
    const AudioFileSettings floatWav{SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 1};
    {
        AudioFileWriter writer(path("loud.wav"), floatWav);
        writer.write(AudioBuffer{48000, {sine(48000, 997, 1.0f, 1)}});
        writer.commit();
    }
    // From about -3 the target needs a cut of 27 dB, so the cap leaves the result near -27.
    const auto [loudBefore, loudAfter] = AudioMasterer::normalize(path("loud.wav"), path("down.wav"), -30);
    EXPECT_NEAR(loudAfter - loudBefore, -24, 0.01);
    EXPECT_EQ(AudioFileReader(path("down.wav")).settings(), floatWav);
}

TEST_F(AudioMastererTest, TheLimiterKeepsPeaksBelowFullScale) {
    writeWav(path("hot.wav"), sine(48000, 997, 0.9f, 1));
    // Reaching 0 takes about 3.9 dB, which would lift the peak from 0.9 to 1.41; the limiter
    // flattens those peaks and costs loudness.
    const auto [before, after] = AudioMasterer::normalize(path("hot.wav"), path("out.wav"), 0);
    const float top = peak(readMono(path("out.wav")));
    EXPECT_LE(top, 0.999f);
    EXPECT_GT(top, 0.99f);
    EXPECT_LT(after, -0.5);  // reported as measured, short of the target
}

TEST_F(AudioMastererTest, CopiesWhatThereIsNothingToMaster) {
    writeWav(path("silent.wav"), silence(48000, 1));
    EXPECT_EQ(AudioMasterer::normalize(path("silent.wav"), path("a.wav")), std::make_pair(-70.0, -70.0));
    EXPECT_EQ(bytes(path("a.wav")), bytes(path("silent.wav")));

    writeWav(path("whisper.wav"), sine(48000, 997, 0.0008f, 1));
    // At about -65 this tone is audible to the meter but too quiet to master, so it is copied byte
    // for byte instead of raised.
    const auto [before, after] = AudioMasterer::normalize(path("whisper.wav"), path("b.wav"));
    EXPECT_LT(before, -60);
    EXPECT_EQ(after, before);
    EXPECT_EQ(bytes(path("b.wav")), bytes(path("whisper.wav")));

    writeBytes(path("empty.wav"), pcm16Wav({}));
    EXPECT_EQ(AudioMasterer::normalize(path("empty.wav"), path("c.wav")), std::make_pair(-70.0, -70.0));
    EXPECT_EQ(bytes(path("c.wav")), bytes(path("empty.wav")));
}

}  // namespace
