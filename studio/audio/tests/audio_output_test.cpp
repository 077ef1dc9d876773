/*
 * Checks the stream that feeds float samples to a sound device, and the opening of a file through
 * the system device. The stream tests build a buffer in memory, open the stream for reading, seek
 * or set a rate, and then pull bytes until nothing more comes. Position, end of data and sample
 * values are compared with the source buffer.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <limits>

#include "audio/audio_output_stream.h"
#include "audio_output_test_support.h"
#include "test_signals.h"

namespace {

// Each sample is its frame index plus 0.5 per channel, so a value tells where it came from: 4.5 is
// frame 4 of the second channel. At the default rate one frame lasts a millisecond.
AudioBuffer ramp(std::size_t frames, int channels, double rate = 1000) {
    AudioBuffer buffer{rate, std::vector<std::vector<float>>(std::size_t(channels), std::vector<float>(frames))};
    for (int c = 0; c < channels; ++c)
        for (std::size_t i = 0; i < frames; ++i) buffer.channels[std::size_t(c)][i] = float(i) + 0.5f * float(c);
    return buffer;
}

std::vector<float> readAllFrom(AudioOutputStream& stream, qint64 chunkBytes) {
    std::vector<float> out;
    std::vector<char> chunk(static_cast<std::size_t>(chunkBytes));
    // The bound turns a stream that never reports its end into a failed test instead of a hang.
    for (int guard = 0; guard < 100000; ++guard) {
        const qint64 n = stream.read(chunk.data(), chunkBytes);
        if (n <= 0) break;
        const auto* floats = reinterpret_cast<const float*>(chunk.data());
        out.insert(out.end(), floats, floats + n / qint64(sizeof(float)));
    }
    return out;
}

TEST(AudioOutputStream, HandsOutInterleavedFramesAndEndsAtTheLastOne) {
    AudioOutputStream stream(ramp(10, 2));
    // Unbuffered passes each read size straight to the stream; QIODevice would otherwise read
    // ahead, hiding partial frames and moving the position early.
    stream.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    stream.setCurrentTime(0.004);
    // 7 bytes short of a whole frame per read: only whole frames are handed out.
    const std::vector<float> out = readAllFrom(stream, 3 * 8 + 7);
    // Starting at frame 4 leaves 6 of 10 frames, or 12 floats in two channels.
    ASSERT_EQ(out.size(), 12u);
    EXPECT_EQ(out[0], 4.0f);
    EXPECT_EQ(out[1], 4.5f);
    EXPECT_EQ(out[10], 9.0f);
    EXPECT_EQ(out[11], 9.5f);
    EXPECT_TRUE(stream.finished());
    EXPECT_DOUBLE_EQ(stream.currentTime(), 0.01);
}

TEST(AudioOutputStream, SeeksAreClampedToTheFile) {
    AudioOutputStream stream(ramp(1000, 1));
    stream.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    const struct {
        double to;
        double expected;
    } cases[] = {{-3, 0},
                 {0.25, 0.25},
                 {1.0, 1.0},
                 {7, 1.0},
                 {1e300, 1.0},
                 {std::numeric_limits<double>::quiet_NaN(), 0},
                 {-std::numeric_limits<double>::infinity(), 0}};
    for (const auto& c : cases) {
        stream.setCurrentTime(c.to);
        EXPECT_DOUBLE_EQ(stream.currentTime(), c.expected) << c.to;
    }
    stream.setCurrentTime(99);
    char byte[64];
    EXPECT_EQ(stream.read(byte, sizeof byte), 0);
    EXPECT_TRUE(stream.finished());
}

TEST(AudioOutputStream, AFasterRateShortensTheOutputAndKeepsThePitch) {
    const double rate = 48000;
    AudioBuffer tone{rate, {TestSignals::sine(rate, 440, 0.5f, 2.0)}};
    AudioOutputStream stream(std::move(tone));
    stream.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    stream.setRate(1.5f);
    const std::vector<float> out = readAllFrom(stream, 4096);
    EXPECT_TRUE(stream.finished());
    // Two seconds at 1.5 times the speed leave about 64000 samples; the tolerance is 2400.
    EXPECT_NEAR(double(out.size()), 2.0 * rate / 1.5, 0.05 * rate);
    // The middle half keeps the edges of the stretched signal out of the measurement. Plain
    // resampling would raise the tone to 660 Hz.
    const std::vector<float> middle(out.begin() + std::ptrdiff_t(out.size() / 4),
                                    out.begin() + std::ptrdiff_t(out.size() * 3 / 4));
    EXPECT_NEAR(TestSignals::frequency(middle, rate), 440, 10);
}

TEST(SystemAudioOutput, OpensAFileWithoutNeedingADevice) {
    ensureGuiApplication();
    QTemporaryDir dir;
    const QString path = dir.filePath("tone.wav");
    TestSignals::writeWav(path, TestSignals::sine(44100, 440, 0.5f, 1.5), 44100);
    const auto device = AudioOutputs::systemDevice();
    const auto output = device->open(path);
    // Duration and position have to come from the file alone, since a test machine may have no
    // sound device.
    EXPECT_DOUBLE_EQ(output->duration(), 1.5);
    output->setCurrentTime(-1);
    EXPECT_EQ(output->currentTime(), 0);
    EXPECT_FALSE(output->isPlaying());
    EXPECT_ANY_THROW(device->open(dir.filePath("missing.wav")));
}

}  // namespace
