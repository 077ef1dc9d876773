/*
 * Covers the basic studio operations: generating silence, inspecting, joining and drawing
 * waveforms, along with the 16-bit format they share. Each test writes small inputs to its own
 * temporary directory, runs an operation and compares raw bytes where the exact file matters, or
 * decoded samples where only the sound does. Failures are checked by exception type and, for most
 * refusals, by exact message.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <system_error>

#include "audio/audio_file_error.h"
#include "audio/pcm16.h"
#include "model/voice_error.h"
#include "test_signals.h"

using namespace TestSignals;

namespace {

const QString kNot48kHz = "An audio take is missing or not a valid 48kHz mono WAV. Regenerate that segment.";

class AudioFilesBasicsTest : public ::testing::Test {
protected:
    QTemporaryDir temp;
    QString path(const QString& name) const { return temp.filePath(name); }
    // Hidden entries are listed too, because DestinationFile gives its temporary files a leading
    // dot and a leftover would otherwise go unnoticed.
    QStringList entries() const { return QDir(temp.path()).entryList(QDir::Files | QDir::Hidden); }
};

// Returns an empty string when nothing is thrown, so a comparison with an expected message also
// fails then. Exceptions of other types pass through and fail the test.
template <typename Error>
QString messageOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const Error& error) {
        return QString::fromStdString(error.what());
    }
    return {};
}

TEST_F(AudioFilesBasicsTest, StudioFilesAre16BitMono48kHzWithThePlain44ByteHeader) {
    AudioFiles::generateSilence(path("s.wav"), 0.5);
    const QByteArray file = bytes(path("s.wav"));
    // Half a second at 48 kHz is 24000 frames of two bytes each, after the 44-byte header.
    ASSERT_EQ(file.size(), 44 + 24000 * 2);
    EXPECT_EQ(file.left(4), "RIFF");
    EXPECT_EQ(file.mid(8, 8), "WAVEfmt ");
    // Finding the data chunk at byte 36 shows that no other chunk stands between it and the format
    // chunk.
    EXPECT_EQ(file.mid(36, 4), "data");
    EXPECT_EQ(file, pcm16Wav(std::vector<std::int16_t>(24000, 0)));
}

TEST_F(AudioFilesBasicsTest, A16BitFileReadAndWrittenAgainIsByteExact) {
    // Both ends of the range and their neighbours are included, since a scale that differs between
    // reading and writing shows there first.
    const std::vector<std::int16_t> samples = {0, 1, -1, 32767, -32768, 12345, -23456, 32766, -32767};
    writeBytes(path("in.wav"), pcm16Wav(samples));
    // With a single source the join only reads and rewrites, which makes it a plain round trip.
    AudioFiles::join({path("in.wav")}, path("out.wav"));
    EXPECT_EQ(bytes(path("out.wav")), bytes(path("in.wav")));
}

TEST_F(AudioFilesBasicsTest, OverloadedSamplesClipInsteadOfWrapping) {
    writeWav(path("loud.wav"), std::vector<float>{1.5f, -1.5f, 1.0f, -1.0f, 0.5f});
    // 1.0 scales to 32768, one above the highest value, and clips to 32767, while -1.0 fits
    // exactly as -32768 and 0.5 becomes 16384.
    EXPECT_EQ(bytes(path("loud.wav")), pcm16Wav({32767, -32768, 32767, -32768, 16384}));
    EXPECT_EQ(Pcm16::fromFloat(std::nanf("")), 0);
}

TEST_F(AudioFilesBasicsTest, SilenceLengthsAreBoundedBelowAndAbove) {
    // The bounds are 960 frames, or 20 ms, and 720000 frames, or 15 seconds. Negative and NaN
    // lengths get the minimum.
    const struct {
        double seconds;
        double frames;
    } cases[] = {{0.01, 960}, {0.02, 960}, {0.5, 24000}, {20, 720000}, {-1, 960}, {std::nan(""), 960}};
    for (const auto& c : cases) {
        AudioFiles::generateSilence(path("s.wav"), c.seconds);
        EXPECT_DOUBLE_EQ(AudioFiles::inspect(path("s.wav")), c.frames / 48000) << c.seconds;
    }
    // Reads the file left by the last case, the NaN one, to check that its frames are truly
    // silent.
    EXPECT_EQ(peak(readMono(path("s.wav"))), 0.0f);
}

TEST_F(AudioFilesBasicsTest, InspectGivesTheDurationOrRefusesAnEmptyFile) {
    writeWav(path("tone.wav"), sine(48000, 440, 0.5f, 2.5));
    EXPECT_DOUBLE_EQ(AudioFiles::inspect(path("tone.wav")), 2.5);
    writeWav(path("tone44.wav"), sine(44100, 440, 0.5f, 1.0), 44100);
    EXPECT_DOUBLE_EQ(AudioFiles::inspect(path("tone44.wav")), 1.0);

    // A valid header without samples, unreadable text and a missing path are told apart by three
    // exception types.
    writeBytes(path("empty.wav"), pcm16Wav({}));
    EXPECT_EQ(messageOf<VoiceError>([&] { AudioFiles::inspect(path("empty.wav")); }),
              "The audio file is empty or unreadable.");
    writeBytes(path("text.wav"), "this is not audio at all");
    EXPECT_FALSE(messageOf<AudioFileError>([&] { AudioFiles::inspect(path("text.wav")); }).isEmpty());
    EXPECT_THROW(AudioFiles::inspect(path("missing.wav")), std::system_error);
}

TEST_F(AudioFilesBasicsTest, JoinCopiesSamplesExactlyWithCappedPausesBetween) {
    // The three noises differ in content and length, so sources that were swapped, repeated or cut
    // would not match.
    const auto a = noise(48000, 0.5f, 0.3, 1);
    const auto b = noise(48000, 0.5f, 0.2, 2);
    const auto c = noise(48000, 0.5f, 0.1, 3);
    writeWav(path("a.wav"), a);
    writeWav(path("b.wav"), b);
    writeWav(path("c.wav"), c);
    const QStringList sources = {path("a.wav"), path("b.wav"), path("c.wav")};
    // The expected samples are read back from the source files, because writing rounded the
    // generated floats to 16 bits.
    const auto stored = [&](const QString& name) { return readMono(path(name)); };

    const struct {
        double pause;
        double gap;
    } cases[] = {{0.25, 12000}, {0.05, 2400}, {3, 96000}, {0, 0}, {-1, 0}};
    // A pause of 0.05 seconds gives 2400 frames, 3 seconds is capped at 96000 frames, or two
    // seconds, and a negative pause counts as none.
    for (const auto& k : cases) {
        AudioFiles::join(sources, path("joined.wav"), k.pause);
        const auto gap = silence(48000, k.gap / 48000);
        EXPECT_EQ(readMono(path("joined.wav")),
                  concat({stored("a.wav"), gap, stored("b.wav"), gap, stored("c.wav")}))
            << k.pause;
    }
    // Pauses go only between sources, so a single one comes out byte for byte the same despite the
    // pause of one second.
    AudioFiles::join({path("a.wav")}, path("one.wav"), 1.0);
    EXPECT_EQ(bytes(path("one.wav")), bytes(path("a.wav")));
}

TEST_F(AudioFilesBasicsTest, JoinRefusesWrongSourcesAndLeavesNoPartialFile) {
    writeWav(path("good.wav"), sine(48000, 440, 0.5f, 0.1));
    writeWav(path("rate.wav"), sine(44100, 440, 0.5f, 0.1), 44100);
    writeWav(path("stereo.wav"), {sine(48000, 440, 0.5f, 0.1), sine(48000, 440, 0.5f, 0.1)});
    writeBytes(path("empty.wav"), pcm16Wav({}));
    // The target exists beforehand, so the test can show that a failed join leaves the earlier
    // contents alone.
    writeBytes(path("previous.wav"), "previous contents");

    // These are a wrong rate, a wrong channel count and no samples; all three must give the same
    // message.
    for (const QString bad : {"rate.wav", "stereo.wav", "empty.wav"}) {
        EXPECT_EQ(messageOf<VoiceError>([&] { AudioFiles::join({path("good.wav"), path(bad)}, path("previous.wav")); }),
                  kNot48kHz)
            << bad.toStdString();
    }
    EXPECT_THROW(AudioFiles::join({path("good.wav"), path("missing.wav")}, path("previous.wav")), std::system_error);
    EXPECT_EQ(messageOf<VoiceError>([&] { AudioFiles::join({}, path("none.wav")); }), "No audio takes are selected.");

    EXPECT_EQ(bytes(path("previous.wav")), "previous contents");
    // The full listing proves that neither a temporary file nor none.wav was left behind.
    EXPECT_EQ(entries(), QStringList({"empty.wav", "good.wav", "previous.wav", "rate.wav", "stereo.wav"}));
}

TEST_F(AudioFilesBasicsTest, WaveformTakesPeaksOfEvery16thFramePerShare) {
    std::vector<float> samples(48000, 0.0f);
    // Every 16th frame of 48000 gives 3000 values, 30 for each of 100 shares. Frame 160 is value
    // 10 in share 0, frame 24000 is value 1500 in share 50, and frame 47984 is value 2999 in share
    // 99.
    samples[16 * 10] = 0.5f;        // share 0
    samples[16 * 10 + 1] = 1.0f;    // between sampled frames: not seen
    samples[24000] = -0.75f;        // share 50
    samples[47984] = 0.25f;         // last sampled frame: the last share
    writeWav(path("w.wav"), samples);
    const auto values = AudioFiles::waveform(path("w.wav"));
    ASSERT_EQ(values.size(), 100u);
    // Had the louder neighbour at frame 161 been read, this would be 1.0.
    EXPECT_EQ(values[0], 0.5f);
    // Peaks are magnitudes, so the sample of -0.75 appears as a positive value.
    EXPECT_EQ(values[50], 0.75f);
    EXPECT_EQ(values[99], 0.25f);
    float others = 0;
    for (std::size_t i = 1; i < 99; ++i)
        if (i != 50) others = std::max(others, values[i]);
    EXPECT_EQ(others, 0.0f);

    // 320 frames sampled every 16th give 20 values for 100 shares: only the shares they map to are filled.
    writeWav(path("short.wav"), std::vector<float>(320, 0.5f));
    const auto sparse = AudioFiles::waveform(path("short.wav"));
    EXPECT_EQ(std::count(sparse.begin(), sparse.end(), 0.5f), 20);
    EXPECT_EQ(sparse[0], 0.5f);
    EXPECT_EQ(sparse[1], 0.0f);
}

}  // namespace
