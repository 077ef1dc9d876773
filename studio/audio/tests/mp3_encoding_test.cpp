/*
 * Encodes generated WAV files to MP3 in a temporary folder and checks the result twice over: from
 * its raw bytes and through a decoder. The shared signal helpers write the sources and measure the
 * decoded tone, so a wrong bitrate, rate, length or pitch each shows up separately. The last two
 * tests cover the edges, a source without samples and sources in a refused format, where the
 * folder's contents count as much as the error.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "audio/ffmpeg_decoding.h"
#include "model/voice_error.h"
#include "test_signals.h"

using namespace TestSignals;

namespace {

class Mp3EncodingTest : public ::testing::Test {
protected:
    QTemporaryDir temp;
    QString path(const QString& name) const { return temp.filePath(name); }
};

TEST_F(Mp3EncodingTest, EncodesAt192KilobitsAndDecodesBackToTheSameAudio) {
    writeWav(path("tone.wav"), sine(48000, 440, 0.5f, 10));
    // Fills the target with 600000 bytes first. The size check below can pass only if the old
    // content is replaced, not partly overwritten.
    writeBytes(path("tone.mp3"), QByteArray(600000, 'x'));
    AudioFiles::mp3(path("tone.wav"), path("tone.mp3"));
    // 192000 bits a second for 10 s is 1920000 bits, or 240000 bytes; 3 % leaves room for whole
    // frames and the tag.
    EXPECT_NEAR(double(bytes(path("tone.mp3")).size()), 240000, 240000 * 0.03);

    AudioFileReader decoded(path("tone.mp3"));
    EXPECT_EQ(decoded.sampleRate(), 48000);
    EXPECT_EQ(decoded.channelCount(), 1);
    EXPECT_NEAR(double(decoded.length()) / 48000, 10.0, 0.06);
    const auto samples = decoded.readRest()->channels.front();
    // Drops a second at each end, so that the codec's edges cannot disturb the zero crossings.
    EXPECT_NEAR(frequency({samples.begin() + 48000, samples.end() - 48000}, 48000), 440, 0.5);
}

// Without the finished info tag a decoder keeps the encoder's delay, the padding and the empty tag frame itself.
TEST_F(Mp3EncodingTest, ADecoderFindsTheExactLengthInTheInfoTag) {
    constexpr std::size_t mp3Frame = 1152;
    // None of these is a multiple of 1152 (48000 is 41.67 MP3 frames), so each source needs
    // padding in its last frame.
    for (const std::size_t frames : {std::size_t(48000), std::size_t(24007), std::size_t(110400)}) {
        writeWav(path("tone.wav"), sine(48000, 440, 0.5f, double(frames) / 48000));
        AudioFiles::mp3(path("tone.wav"), path("tone.mp3"));
        const auto decoded = FfmpegDecoding::decode(path("tone.mp3"), AudioFileReader::unlimited);
        ASSERT_TRUE(decoded);
        EXPECT_NEAR(double(decoded->frameLength()), double(frames), double(mp3Frame)) << frames;
        // The tag follows the 4-byte frame header and 17 bytes of side info, at offset 21.
        EXPECT_EQ(bytes(path("tone.mp3")).mid(4 + 17, 4), "Info") << frames;  // after a mono MPEG-1 side info
    }
}

TEST_F(Mp3EncodingTest, AnEmptySourceGivesOnlyTheFlush) {
    writeBytes(path("empty.wav"), pcm16Wav({}));
    AudioFiles::mp3(path("empty.wav"), path("empty.mp3"));
    EXPECT_TRUE(QFile::exists(path("empty.mp3")));
    // A 192 kbit/s frame at 48 kHz takes 576 bytes, so the limit allows at most three whole
    // frames.
    EXPECT_LT(bytes(path("empty.mp3")).size(), 2000);
}

TEST_F(Mp3EncodingTest, RefusesAnythingButMono48kHzAndCreatesNothing) {
    writeWav(path("44k.wav"), sine(44100, 440, 0.5f, 1), 44100);
    writeWav(path("stereo.wav"), {sine(48000, 440, 0.5f, 1), sine(48000, 440, 0.5f, 1)});
    for (const QString source : {"44k.wav", "stereo.wav"}) {
        try {
            AudioFiles::mp3(path(source), path("out.mp3"));
            ADD_FAILURE() << source.toStdString();
        } catch (const VoiceError& error) {
            EXPECT_EQ(error.errorDescription(), "Could not initialize the MP3 encoder.");
        }
    }
    // Hidden files are listed too, so a leftover temporary file would also fail the comparison.
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"44k.wav", "stereo.wav"}));
}

}  // namespace
