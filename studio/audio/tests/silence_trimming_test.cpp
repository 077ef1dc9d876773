/*
 * Checks silence trimming by writing test signals as scripts of 20 ms frames, one letter each, and
 * comparing the trimmed file with what should be left. The first test runs many scripts and
 * compares lengths only; the second compares the kept samples themselves, and the third covers
 * files too short to analyse and files without samples. Everything is counted in whole frames of
 * 960 samples, so the signals must be 48 kHz.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "model/voice_error.h"
#include "test_signals.h"

using namespace TestSignals;

namespace {

constexpr std::size_t kFrame = 960;  // one 20 ms analysis frame at 48 kHz

// A script of the test signal in analysis frames: 'v' voiced (noise), 's' silent, 'q' quiet noise at -55 dB.
std::vector<float> frames(const std::string& script, unsigned seed = 1) {
    std::vector<float> out;
    for (const char kind : script) {
        // Uniform noise has an RMS of its amplitude divided by the square root of 3: 0.3 gives
        // about -15 dB and 0.003 about -55 dB, on either side of the -45 dB threshold. The seed
        // moves on with each noisy frame, so no two frames of a script repeat the same samples.
        const auto part = kind == 'v'   ? noise(48000, 0.3f, 0.02, seed++)
                          : kind == 'q' ? noise(48000, 0.003f, 0.02, seed++)
                                        : silence(48000, 0.02);
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

std::string repeat(char kind, int count) { return std::string(std::size_t(count), kind); }

class SilenceTrimmingTest : public ::testing::Test {
protected:
    QTemporaryDir temp;
    QString path(const QString& name) const { return temp.filePath(name); }
};

TEST_F(SilenceTrimmingTest, ShortensLongPausesAndTheEnds) {
    const std::string v10 = repeat('v', 10);
    // The rows pin the limits in frames. Silence at either end shrinks to 7, a pause of 29 stays
    // whole, and one of 30 or more shrinks to 17. Quiet noise counts as silence at -45 dB but as
    // sound at -60 dB. A file that is silent throughout follows the rule for pauses, not for ends:
    // 100 becomes 17 and 20 stays 20.
    const struct {
        std::string in, out;
        float thresholdDB;
    } cases[] = {
        {repeat('s', 50) + v10 + repeat('s', 50), repeat('s', 7) + v10 + repeat('s', 7), -45},
        {v10 + repeat('s', 29) + v10, v10 + repeat('s', 29) + v10, -45},
        {v10 + repeat('s', 30) + v10, v10 + repeat('s', 17) + v10, -45},
        {v10 + repeat('s', 100) + v10 + repeat('s', 3) + v10, v10 + repeat('s', 17) + v10 + repeat('s', 3) + v10, -45},
        {v10 + repeat('q', 40) + v10, v10 + repeat('q', 17) + v10, -45},
        {v10 + repeat('q', 40) + v10, v10 + repeat('q', 40) + v10, -60},
        {repeat('s', 100), repeat('s', 17), -45},
        {repeat('s', 20), repeat('s', 20), -45},
        {"v" + repeat('s', 2) + "v", "v" + repeat('s', 2) + "v", -45},
    };
    for (const auto& c : cases) {
        writeWav(path("in.wav"), frames(c.in));
        AudioFiles::trimSilence(path("in.wav"), path("out.wav"), c.thresholdDB);
        const auto out = readMono(path("out.wav"));
        // Only the length of the expected script is used: 7 + 10 + 7 letters stand for 24 * 960 =
        // 23040 samples.
        ASSERT_EQ(out.size(), c.out.size() * kFrame) << c.in;
        EXPECT_EQ(out.size() % kFrame, 0u);
    }
}

TEST_F(SilenceTrimmingTest, KeepsTheVoicedSamplesExactlyAndDropsTheIncompleteLastFrame) {
    const auto voice = frames(repeat('v', 5));
    const auto tail = noise(48000, 0.3f, 0.01, 99);
    // In frames: 50 silent, 5 voiced, 50 silent, 5 voiced, then 480 samples of noise, which is
    // half a frame.
    writeWav(path("in.wav"), concat({silence(48000, 1), voice, silence(48000, 1), voice, tail}));
    AudioFiles::trimSilence(path("in.wav"), path("out.wav"));
    // Expectations are cut from the stored file, not from the generated floats, because writing
    // 16-bit samples rounds them.
    const auto stored = readMono(path("in.wav"));
    // The first voice starts at frame 50 and keeps 7 silent frames before it, hence 43 to 55. The
    // pause keeps 17 frames, 55 to 72, and the second voice is 105 to 110. The loud half frame
    // after it must be gone.
    const std::vector<float> lead(stored.begin() + 43 * kFrame, stored.begin() + 55 * kFrame);
    const std::vector<float> pause(stored.begin() + 55 * kFrame, stored.begin() + 72 * kFrame);
    const std::vector<float> second(stored.begin() + 105 * kFrame, stored.begin() + 110 * kFrame);
    EXPECT_EQ(readMono(path("out.wav")), concat({lead, pause, second}));
}

TEST_F(SilenceTrimmingTest, CopiesTooShortFilesAndRefusesEmptyOnes) {
    // 2879 samples, one short of three analysis frames, so the file is copied byte for byte.
    writeWav(path("short.wav"), noise(48000, 0.3f, (3.0 * kFrame - 1) / 48000));
    AudioFiles::trimSilence(path("short.wav"), path("out.wav"));
    EXPECT_EQ(bytes(path("out.wav")), bytes(path("short.wav")));

    writeBytes(path("empty.wav"), pcm16Wav({}));
    // The inner handler checks the message and throws again, so that the outer macro still sees
    // the exception and a call that doesn't throw fails.
    EXPECT_THROW(
        {
            try {
                AudioFiles::trimSilence(path("empty.wav"), path("none.wav"));
            } catch (const VoiceError& error) {
                EXPECT_EQ(error.errorDescription(), "Audio take is empty.");
                throw;
            }
        },
        VoiceError);
}

}  // namespace
