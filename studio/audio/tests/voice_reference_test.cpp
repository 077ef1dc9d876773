/*
 * Exercises AudioFiles::reference, which turns a recording into a 16 kHz mono WAV of at most 30
 * seconds and returns the kept duration, or refuses it with a VoiceError. Each test writes its
 * sources into the fixture's own temporary directory, then looks at the returned length, the
 * output file or the refusal text. Refusals are compared word for word, so rewording a message
 * means changing it here as well.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QTemporaryDir>

#include "audio/audio_file_error.h"
#include "model/voice_error.h"
#include "test_signals.h"

using namespace TestSignals;

namespace {

class VoiceReferenceTest : public ::testing::Test {
protected:
    QTemporaryDir temp;
    QString path(const QString& name) const { return temp.filePath(name); }

    // An empty result means the source was accepted. Only VoiceError is turned into text; an
    // unrelated exception passes through and fails the test.
    QString refusal(const QString& source) {
        try {
            AudioFiles::reference(source, path("ref.wav"));
        } catch (const VoiceError& error) {
            return error.errorDescription();
        }
        return {};
    }
};

TEST_F(VoiceReferenceTest, KeepsTheFirst30SecondsAs16kHzMonoOwnerOnly) {
    const auto left = sine(44100, 220, 0.4f, 45);
    writeWav(path("long.wav"), {left, left}, 44100);
    EXPECT_DOUBLE_EQ(AudioFiles::reference(path("long.wav"), path("ref.wav")), 30.0);
    const AudioBuffer prepared = readAll(path("ref.wav"));
    EXPECT_EQ(prepared.sampleRate, 16000);
    EXPECT_EQ(prepared.channelCount(), 1);
    EXPECT_EQ(prepared.frameLength(), 480000u);
    EXPECT_NEAR(frequency(prepared.channels.front(), 16000), 220, 0.5);
    // A 44-byte header and two bytes for each of the 480000 frames, 960044 bytes in all.
    EXPECT_EQ(bytes(path("ref.wav")).size(), 44 + 480000 * 2);

    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path("ref.wav")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(VoiceReferenceTest, ShortRecordingsUnderThreeSecondsAreRefused) {
    writeWav(path("ten.wav"), noise(48000, 0.3f, 10));
    EXPECT_DOUBLE_EQ(AudioFiles::reference(path("ten.wav"), path("ref.wav")), 10.0);
    EXPECT_EQ(readAll(path("ref.wav")).frameLength(), 160000u);

    writeWav(path("three.wav"), noise(48000, 0.3f, 3.0));
    // The limit is inclusive: exactly 3.0 seconds passes, 2.9 does not.
    EXPECT_DOUBLE_EQ(AudioFiles::reference(path("three.wav"), path("ref3.wav")), 3.0);
    writeWav(path("short.wav"), noise(48000, 0.3f, 2.9));
    EXPECT_EQ(refusal(path("short.wav")), "Record at least 3 seconds. A clean 10–30 second reference works best.");
    writeBytes(path("empty.wav"), pcm16Wav({}));
    EXPECT_EQ(refusal(path("empty.wav")), "Record at least 3 seconds. A clean 10–30 second reference works best.");
}

TEST_F(VoiceReferenceTest, SilenceIsRefusedAndLeavesNoFile) {
    writeWav(path("silent.wav"), silence(48000, 5));
    EXPECT_EQ(refusal(path("silent.wav")),
              "This reference is silent or too quiet. Please record again closer to the microphone.");
    EXPECT_FALSE(QFile::exists(path("ref.wav")));
    // Hidden files are listed too, so a leftover temporary file would show up.
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"silent.wav"}));
}

TEST_F(VoiceReferenceTest, FilesOver100MegabytesAreRefusedBeforeDecoding) {
    QFile big(path("big.wav"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // One byte over 100 x 1024 x 1024. The file holds no audio header, so the size message can
    // appear only if the size is checked before decoding.
    ASSERT_TRUE(big.resize(104857601));
    big.close();
    EXPECT_EQ(refusal(path("big.wav")), "Choose an audio recording smaller than 100 MB.");

    ASSERT_TRUE(QFile::resize(path("big.wav"), 104857600));
    // At exactly the limit the size check passes, and decoding then fails on the contents.
    EXPECT_THROW(AudioFiles::reference(path("big.wav"), path("ref.wav")), AudioFileError);
}

}  // namespace
