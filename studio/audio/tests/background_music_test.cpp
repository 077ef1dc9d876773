/*
 * Checks how background music is mixed under a voice recording: looping, volume, ducking,
 * conversion and the refusal of empty files. Most tests write a voice and a music file, let the
 * mixer produce a third file and compare its samples with values computed from the inputs. One
 * test covers the reader's length limit on its own.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>

#include "model/voice_error.h"
#include "test_signals.h"

using namespace TestSignals;

namespace {

// The range is half open and must not be empty, because the sum is divided by its length.
double rms(const std::vector<float>& samples, std::size_t begin, std::size_t end) {
    double sum = 0;
    for (std::size_t i = begin; i < end; ++i) sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(end - begin));
}

class BackgroundMusicTest : public ::testing::Test {
protected:
    QTemporaryDir temp;
    QString path(const QString& name) const { return temp.filePath(name); }

    // Returns the error text of a refused mix, or an empty string if the mix succeeds.
    QString messageFor(const QString& voice, const QString& music) {
        try {
            AudioFiles::mixWithBGM(voice, music, path("mix.wav"));
        } catch (const VoiceError& error) {
            return error.errorDescription();
        }
        return {};
    }
};

TEST_F(BackgroundMusicTest, LoopsTheMusicAtTheBaseVolumeUnderSilence) {
    writeWav(path("voice.wav"), silence(48000, 10));
    writeWav(path("music.wav"), noise(48000, 0.8f, 3));
    AudioFiles::mixWithBGM(path("voice.wav"), path("music.wav"), path("mix.wav"), -12, 0.25f);
    const auto mix = readMono(path("mix.wav"));
    // Reading the music back includes its 16-bit rounding in the expectation, so one 16-bit step
    // is tolerance enough. Ten seconds of voice run through the three-second loop more than three
    // times.
    const auto music = readMono(path("music.wav"));
    ASSERT_EQ(mix.size(), 480000u);
    for (std::size_t i = 0; i < mix.size(); i += 997)
        ASSERT_NEAR(mix[i], music[i % music.size()] * 0.25f, 1.0 / 32768) << i;
}

TEST_F(BackgroundMusicTest, DucksTheMusicWhileTheVoiceSpeaks) {
    const auto voice = concat({silence(48000, 1), sine(48000, 300, 0.3f, 1), silence(48000, 1)});
    const auto music = sine(48000, 1000, 0.5f, 3);
    writeWav(path("voice.wav"), voice);
    writeWav(path("music.wav"), music);
    AudioFiles::mixWithBGM(path("voice.wav"), path("music.wav"), path("mix.wav"));
    const auto mix = readMono(path("mix.wav"));
    const auto stored = readMono(path("voice.wav"));
    std::vector<float> bed(mix.size());
    // Subtracting the stored voice leaves the music alone. This works because the peaks, 0.3 plus
    // 0.5 times 0.2, stay far from clipping.
    for (std::size_t i = 0; i < mix.size(); ++i) bed[i] = mix[i] - stored[i];
    const double musicLevel = rms(music, 0, music.size());
    // Each window is the second half of a second, after the volume has had time to settle. The
    // call passes neither setting, so 0.2 and -12 dB are the defaults; ducked music lands at about
    // 0.05.
    EXPECT_NEAR(rms(bed, 24000, 48000) / musicLevel, 0.2, 0.002);
    EXPECT_NEAR(rms(bed, 72000, 96000) / musicLevel, 0.2 * std::pow(10.0, -12.0 / 20), 0.002);
    EXPECT_NEAR(rms(bed, 120000, 144000) / musicLevel, 0.2, 0.002);
}

TEST_F(BackgroundMusicTest, ConvertsMusicToTheVoiceRateAndOneChannel) {
    writeWav(path("voice.wav"), silence(48000, 1));
    writeWav(path("music.wav"), {sine(44100, 441, 0.5f, 2), sine(44100, 441, 0.5f, 2)}, 44100);
    AudioFiles::mixWithBGM(path("voice.wav"), path("music.wav"), path("mix.wav"));
    const AudioBuffer mix = readAll(path("mix.wav"));
    EXPECT_EQ(mix.sampleRate, 48000);
    EXPECT_EQ(mix.channelCount(), 1);
    EXPECT_EQ(mix.frameLength(), 48000u);
    // Without rate conversion the 441 Hz tone would come out at 480 Hz.
    EXPECT_NEAR(frequency(mix.channels.front(), 48000), 441, 1);
}

TEST_F(BackgroundMusicTest, ReadsOnlyAsMuchMusicAsTheVoiceNeeds) {
    writeWav(path("long.wav"), noise(48000, 0.5f, 10));
    // The limit is in seconds: 1.5 at 48 kHz gives 72000 frames, while 60 exceeds the file and
    // returns all of its ten seconds.
    EXPECT_EQ(AudioFileReader(path("long.wav"), 1.5).length(), 72000u);
    EXPECT_EQ(AudioFileReader(path("long.wav"), 60).length(), 480000u);
}

TEST_F(BackgroundMusicTest, RefusesEmptyInputs) {
    writeWav(path("voice.wav"), sine(48000, 300, 0.3f, 1));
    writeBytes(path("empty.wav"), pcm16Wav({}));
    EXPECT_EQ(messageFor(path("voice.wav"), path("empty.wav")), "Cannot allocate BGM buffer.");
    EXPECT_EQ(messageFor(path("empty.wav"), path("voice.wav")), "Voice audio is empty.");
    EXPECT_FALSE(QFile::exists(path("mix.wav")));
}

}  // namespace
