/*
 * Exercises the reader on input that is not audio, was cut short before opening, or is damaged
 * while open. Each test builds its files in a temporary directory of its own. Refusals run in
 * child processes through EXPECT_EXIT, which matches the reported message against a pattern. The
 * truncation tests compare a shortened file with a full decode taken beforehand.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <functional>

#include "audio/audio_file_error.h"
#include "model/tests/fifo_check.h"
#include "test_signals.h"

using namespace TestSignals;

namespace {

class AudioFileReaderTest : public ::testing::Test {
protected:
    // GoogleTest creates a new fixture for each test, so files never carry over from one test to
    // another.
    QTemporaryDir temp;
    QString path(const QString& name) const { return temp.filePath(name); }

    // Two seconds of tone in the file's format: MP3 through the studio's encoder, anything else through libsndfile.
    QString tone(const QString& name, int format) const {
        const auto samples = sine(48000, 440, 0.5f, 2);
        if (format == SF_FORMAT_MPEG) {
            writeWav(path("source.wav"), samples);
            AudioFiles::mp3(path("source.wav"), path(name));
        } else {
            AudioFileWriter writer(path(name), {format | SF_FORMAT_PCM_16, 48000, 1});
            writer.write(AudioBuffer{48000, {samples}});
            writer.commit();
        }
        return path(name);
    }
};

// Keeps the given share of the bytes, counted from the start. The assertion returns from this
// helper alone, so a failed resize is recorded but the calling test goes on.
void cutTo(const QString& path, double share) {
    QFile file(path);
    ASSERT_TRUE(file.resize(qint64(double(file.size()) * share)));
}

TEST_F(AudioFileReaderTest, RefusesWhatIsNoAudioFileWithoutWaitingOnIt) {
    // Each case pairs a way to create the path with a pattern for the message; the patterns
    // anchored with ^ also fix how the message begins.
    const struct {
        const char* name;
        std::function<void(const QString&)> make;
        const char* message;
    } cases[] = {
        {"fifo.wav", makeFifo, "^Could not open .*/fifo.wav: Not a regular file$"},
        {"device.wav", [](const QString& at) { QFile::link("/dev/null", at); }, "device.wav: Not a regular file$"},
        {"folder.wav", [](const QString& at) { QDir().mkpath(at); }, "folder.wav: Is a directory$"},
        {"empty.mp3", [](const QString& at) { writeBytes(at, {}); }, "^The audio file “empty.mp3” is empty.$"},
        {"text.mp3", [](const QString& at) { writeBytes(at, "no audio in here"); },
         "^The audio file “text.mp3” could not be read: Format not recognised.$"},
    };
    for (const auto& c : cases) {
        // The path is created in the parent process, before the child that tries to read it
        // starts.
        c.make(path(c.name));
        EXPECT_EXIT(exitWithFailureOf([&] { AudioFileReader(path(c.name)); }), testing::ExitedWithCode(0), c.message)
            << c.name;
    }
}

// Every operation that reads a path of the user's meets a FIFO with the reader's refusal.
TEST_F(AudioFileReaderTest, OperationsGivenAFifoRefuseItWithoutWaitingOnIt) {
    // The voice is a proper recording, so in the mixing case the FIFO is the input that has to be
    // refused.
    writeWav(path("voice.wav"), sine(48000, 440, 0.5f, 1));
    makeFifo(path("fifo.wav"));
    const QString fifo = path("fifo.wav"), out = path("out.wav");
    const std::function<void()> operations[] = {
        [&] { AudioFiles::inspect(fifo); },
        [&] { AudioFiles::waveform(fifo); },
        [&] { AudioFiles::reference(fifo, out); },
        [&] { AudioFiles::applyTimePitch(fifo, out, 1, 0); },  // unchanged audio is copied without decoding
        [&] { AudioFiles::mixWithBGM(path("voice.wav"), fifo, out); },
    };
    for (const auto& operation : operations) {
        EXPECT_EXIT(exitWithFailureOf(operation), testing::ExitedWithCode(0), "fifo.wav: Not a regular file$");
    }
    // The children share the file system with this process, so an output written by one of them
    // would be found here.
    EXPECT_FALSE(QFile::exists(out));
}

// A header (or an MP3's size) promises two seconds; the length is what the file still holds, all of it readable.
TEST_F(AudioFileReaderTest, ATruncatedFileIsAsLongAsWhatItDelivers) {
    const struct {
        const char* name;
        int format;
        double share;
    } cases[] = {
        {"half.mp3", SF_FORMAT_MPEG, 0.5}, {"most.mp3", SF_FORMAT_MPEG, 0.9},    {"last.mp3", SF_FORMAT_MPEG, 0.995},
        {"half.flac", SF_FORMAT_FLAC, 0.5}, {"most.flac", SF_FORMAT_FLAC, 0.9}, {"last.flac", SF_FORMAT_FLAC, 0.995},
    };
    for (const auto& c : cases) {
        // Decoded before the cut, because the complete samples are the reference for everything
        // below.
        const auto whole = readMono(tone(c.name, c.format));
        cutTo(path(c.name), c.share);
        const double seconds = AudioFiles::inspect(path(c.name));
        // The 0.2 seconds allow for headers and for a last block that cannot be decoded: half a
        // file must still give more than 0.8 seconds, and 0.9 of one more than 1.6.
        EXPECT_GT(seconds, 2 * c.share - 0.2) << c.name;
        // Strictly shorter than the full decode, which fails if the length is still taken from the
        // header's promise.
        EXPECT_LT(seconds, double(whole.size()) / 48000) << c.name;

        AudioFileReader reader(path(c.name));
        EXPECT_DOUBLE_EQ(double(reader.length()) / reader.sampleRate(), seconds) << c.name;
        const auto delivered = reader.readRest()->channels.front();
        ASSERT_EQ(delivered.size(), reader.length()) << c.name;
        // What remains must be the unaltered opening of the full decode, not merely the right
        // number of samples.
        EXPECT_TRUE(std::equal(delivered.begin(), delivered.end(), whole.begin())) << c.name;
        // The limit gives 0.5 × 48000 = 24000 frames, well within the shortest cut, so truncation
        // must not change it.
        EXPECT_EQ(AudioFileReader(path(c.name), 0.5).length(), 24000u) << "a limit inside the data stands";
    }
}

// The file changes after the reader has settled its length: reading stops early and says why.
TEST_F(AudioFileReaderTest, AFileDamagedWhileOpenNamesTheReasonReadingStopped) {
    const auto cut = [](const QString& at) { cutTo(at, 0.5); };
    const auto scramble = [](const QString& at) {
        // Qualified because the local variable has the same name and would hide the function.
        QByteArray bytes = TestSignals::bytes(at);
        // Overwrites 4000 bytes from the middle onward with a fixed pattern. The size stays the
        // same, so reading has to stop because of the contents and not because of an early end.
        for (qsizetype i = 0; i < 4000; ++i) bytes[bytes.size() / 2 + i] = char(i * 37);
        writeBytes(at, bytes);
    };
    const struct {
        const char* name;
        int format;
        std::function<void(const QString&)> damage;
        const char* reason;
    } cases[] = {
        {"cut.mp3", SF_FORMAT_MPEG, cut, "The file ends early; it may be truncated."},
        {"cut.flac", SF_FORMAT_FLAC, cut, "The file ends early; it may be truncated."},
        {"scrambled.flac", SF_FORMAT_FLAC, scramble, "Error : flac decoder lost sync."},
    };
    for (const auto& c : cases) {
        // The reader opens the intact file and settles its length first; damage done before this
        // point would be treated as ordinary truncation.
        AudioFileReader reader(tone(c.name, c.format));
        c.damage(path(c.name));
        try {
            reader.readRest();
            // Reached only when reading does not throw. An exception of another type is not caught
            // here and fails the test by itself.
            ADD_FAILURE() << c.name;
        } catch (const AudioFileError& error) {
            const QString expected = QString("The audio file “%1” could not be read to its end: %2").arg(c.name, c.reason);
            EXPECT_EQ(error.errorDescription().toStdString(), expected.toStdString());
        }
    }
}

}  // namespace
