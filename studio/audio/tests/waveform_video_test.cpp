/*
 * Renders small generated recordings through AudiogramGenerator and checks the resulting MP4 from
 * the outside. The tracks are read back with libavformat and the order of the top-level boxes is
 * parsed by hand, so the checks don't depend on the encoder's own report. Other tests pin the
 * frame count and loudness arithmetic, the progress values, and what happens to an existing file
 * when a render fails or succeeds. Directory listings after a render confirm that no temporary
 * file stays behind.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <QDir>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <system_error>

#include "audio/waveform_video.h"
#include "audio_output_test_support.h"
#include "model/voice_error.h"
#include "test_signals.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

using namespace TestSignals;
using Shape = AudiogramAspectRatio;

// The defaults are what a file that can't be opened yields, so such a file fails the comparisons
// instead of crashing the test.
struct Probe {
    AVCodecID video = AV_CODEC_ID_NONE;
    int width = 0, height = 0;
    AVRational frameRate{0, 1};
    std::int64_t frames = 0;
    double videoSeconds = 0;
    AVCodecID audio = AV_CODEC_ID_NONE;
    int sampleRate = 0, channels = 0;
    std::int64_t bitRate = 0;
    double audioSeconds = 0;
};

// Reads the file back with libavformat, counting the packets of each track.
Probe probe(const QString& path) {
    Probe p;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) return p;
    avformat_find_stream_info(format, nullptr);
    AVPacket* packet = av_packet_alloc();
    // The latest end time seen on each stream, in that stream's own time base.
    std::vector<std::int64_t> ends(format->nb_streams, 0);
    while (av_read_frame(format, packet) >= 0) {
        const auto i = std::size_t(packet->stream_index);
        if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) ++p.frames;
        // Packets arrive in decoding order, which can differ from display order, so the last one
        // read need not be the one that ends last.
        ends[i] = std::max(ends[i], packet->pts + packet->duration);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* s = format->streams[i];
        const AVCodecParameters* c = s->codecpar;
        const double seconds = double(ends[i]) * av_q2d(s->time_base);
        if (c->codec_type == AVMEDIA_TYPE_VIDEO) {
            // The whole struct is assigned in declaration order. The frame count and the audio
            // values are passed back in from p, because the audio stream may already have been
            // handled; a new field must be added here in the right place.
            p = {c->codec_id, c->width, c->height, s->avg_frame_rate, p.frames, seconds, p.audio,
                 p.sampleRate, p.channels, p.bitRate, p.audioSeconds};
        } else if (c->codec_type == AVMEDIA_TYPE_AUDIO) {
            p.audio = c->codec_id;
            p.sampleRate = c->sample_rate;
            p.channels = c->ch_layout.nb_channels;
            p.bitRate = c->bit_rate;
            p.audioSeconds = seconds;
        }
    }
    avformat_close_input(&format);
    return p;
}

// The types of the file's top-level boxes, in file order.
QStringList topLevelBoxes(const QByteArray& file) {
    QStringList types;
    // A box header takes 8 bytes, a big-endian size and a four-letter type, so the walk stops when
    // fewer remain.
    for (qsizetype at = 0; at + 8 <= file.size();) {
        // Going through uint8_t keeps bytes from 0x80 up from being sign-extended and spoiling the
        // higher bits of the size.
        const auto byte = [&](qsizetype i) { return std::uint64_t(std::uint8_t(file[at + i])); };
        std::uint64_t size = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
        // A size of 1 means that the real size is a 64-bit number in bytes 8 to 15.
        if (size == 1 && at + 16 <= file.size()) {
            size = 0;
            for (int i = 8; i < 16; ++i) size = size << 8 | byte(i);
        }
        types << QString::fromLatin1(file.mid(at + 4, 4));
        // Size 0 marks a box that runs to the end of the file, and other sizes below 8 can't even
        // cover the header. Stopping here also prevents an endless loop, since at would not move
        // past the header.
        if (size < 8) break;
        at += qsizetype(size);
    }
    return types;
}

class WaveformVideoTest : public ::testing::Test {
protected:
    // Drawing text with Qt fonts needs a QGuiApplication, so it must exist before the first render
    // of the suite.
    static void SetUpTestSuite() { ensureGuiApplication(); }

    QString path(const QString& name) const { return temp.filePath(name); }
    // QDir sorts by name by default, so expected lists are written alphabetically. Hidden files
    // count as well.
    QStringList entries() const { return QDir(temp.path()).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir temp;
};

// Separates three outcomes: an empty string for success, the description for a VoiceError, and a
// fixed text for every other exception.
QString voiceErrorOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const VoiceError& error) {
        return error.errorDescription();
    } catch (...) {
        return "another error";
    }
    return {};
}

TEST(AudiogramGenerator, FrameCountCoversTheWholeDuration) {
    EXPECT_EQ(AudiogramGenerator::frameCount(2.0), 60);
    // 2.01 x 30 is 60.3, which rounds up to 61 so that the tail of the sound is still covered.
    // Even a zero duration gives one frame.
    EXPECT_EQ(AudiogramGenerator::frameCount(2.01), 61);
    EXPECT_EQ(AudiogramGenerator::frameCount(1.0 / 48000), 1);
    EXPECT_EQ(AudiogramGenerator::frameCount(0), 1);
}

TEST(AudiogramGenerator, LoudnessIsMeasuredOnlyWhereAWholeWindowFits) {
    const std::vector<float> quiet(4096, 0.0f);
    const std::vector<float> steady(4096, 0.5f);
    // At a rate of 1000 the time in thousandths is the index of the first sample. A window of 1024
    // from 3072 would end at 4096, the size of the vector, and gets the fallback 0.05. Silence in
    // a full window gives a true 0, which tells it apart from the fallback.
    const struct {
        const std::vector<float>* samples;
        double t;
        double expected;
    } cases[] = {
        {&quiet, 0, 0},
        {&steady, 0, 0.5},
        {&steady, 3071.0 / 1000, 0.5},   // start + 1024 = 4095, just inside
        {&steady, 3072.0 / 1000, 0.05},  // the window would reach the last sample
        {&steady, 99, 0.05},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(AudiogramGenerator::rmsAt(*c.samples, 1000, c.t), c.expected) << c.t;
    EXPECT_EQ(AudiogramGenerator::rmsAt({}, 48000, 0), 0.05);
}

TEST_F(WaveformVideoTest, EachShapeIsH264At30fpsWithAacMono48k) {
    // Stereo at 44.1 kHz forces both a mixdown and a resampling on the way to 48 kHz mono.
    writeWav(path("voice.wav"), {sine(44100, 440, 0.4f, 1.0), sine(44100, 660, 0.4f, 1.0)}, 44100);
    const struct {
        Shape shape;
        int width, height;
    } cases[] = {{Shape::landscape16x9, 1280, 720}, {Shape::portrait9x16, 720, 1280}, {Shape::square1x1, 720, 720}};
    for (const auto& c : cases) {
        // The name is reused for each shape, so the second and third renders also replace an
        // earlier video.
        const QString out = path("video.mp4");
        AudiogramGenerator::render(path("voice.wav"), "Title", "Caption [pause 1s] text", out, c.shape);
        const Probe p = probe(out);
        EXPECT_EQ(p.video, AV_CODEC_ID_H264);
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
        EXPECT_EQ(p.frameRate.num, 30);
        EXPECT_EQ(p.frameRate.den, 1);
        EXPECT_EQ(p.frames, 30);
        EXPECT_NEAR(p.videoSeconds, 1.0, 1e-6);
        EXPECT_EQ(p.audio, AV_CODEC_ID_AAC);
        EXPECT_EQ(p.sampleRate, 48000);
        EXPECT_EQ(p.channels, 1);
        EXPECT_NEAR(double(p.bitRate), 128000, 16000);  // the average the muxer measured
        // AAC comes in frames of 1024 samples, about 21 ms at 48 kHz, so the track may miss the
        // exact second by a little; 30 ms leaves room for one such frame.
        EXPECT_NEAR(p.audioSeconds, 1.0, 0.03);
        const QStringList boxes = topLevelBoxes(bytes(out));
        ASSERT_TRUE(boxes.contains("moov") && boxes.contains("mdat")) << boxes.join(' ').toStdString();
        EXPECT_LT(boxes.indexOf("moov"), boxes.indexOf("mdat")) << "the index comes before the media";
        EXPECT_EQ(entries(), (QStringList{"video.mp4", "voice.wav"}));
    }
}

TEST_F(WaveformVideoTest, ProgressIsReportedEveryFifteenFramesAndAtTheEnd) {
    // 49000 samples last about 1.021 seconds, or 30.6 frames, rounded up to 31. Reports are due at
    // frames 0, 15 and 30, each divided by 31, and then a closing 1.0.
    writeWav(path("short.wav"), sine(48000, 440, 0.4f, 49000.0 / 48000));
    std::vector<double> reports;
    AudiogramGenerator::render(path("short.wav"), "t", "c", path("out.mp4"), Shape::square1x1,
                               [&](double f) { reports.push_back(f); });
    EXPECT_EQ(reports, (std::vector<double>{0, 15.0 / 31, 30.0 / 31, 1.0}));
    EXPECT_EQ(probe(path("out.mp4")).frames, 31);

    // A single sample still makes one frame, leaving just the first and the closing report.
    writeWav(path("tiny.wav"), std::vector<float>{0.5f});
    reports.clear();
    AudiogramGenerator::render(path("tiny.wav"), "t", "c", path("tiny.mp4"), Shape::square1x1,
                               [&](double f) { reports.push_back(f); });
    EXPECT_EQ(reports, (std::vector<double>{0, 1.0}));
    EXPECT_EQ(probe(path("tiny.mp4")).frames, 1);
}

TEST_F(WaveformVideoTest, AFailedRenderLeavesTheExistingFileAlone) {
    writeWav(path("empty.wav"), std::vector<float>{});
    writeBytes(path("notes.wav"), "these are not samples");
    writeBytes(path("old.mp4"), "the user's earlier video");
    // Only the readable but empty track is reported as a VoiceError; a file that isn't audio and a
    // missing one surface as other exceptions.
    EXPECT_EQ(voiceErrorOf([&] { AudiogramGenerator::render(path("empty.wav"), "t", "c", path("old.mp4")); }),
              "Audio track has invalid or empty duration.");
    EXPECT_EQ(voiceErrorOf([&] { AudiogramGenerator::render(path("notes.wav"), "t", "c", path("old.mp4")); }),
              "another error");
    EXPECT_EQ(voiceErrorOf([&] { AudiogramGenerator::render(path("gone.wav"), "t", "c", path("old.mp4")); }),
              "another error");
    EXPECT_EQ(bytes(path("old.mp4")), "the user's earlier video");
    EXPECT_EQ(entries(), (QStringList{"empty.wav", "notes.wav", "old.mp4"}));
}

TEST_F(WaveformVideoTest, AWriteErrorEndsTheRenderAtOnce) {
    writeWav(path("voice.wav"), sine(48000, 440, 0.4f, 3.0));
    writeBytes(path("old.mp4"), "the user's earlier video");
    std::vector<double> reports;
    // Writing past the file size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored, the write fails with an error that the renderer can report.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Only the soft limit is lowered, so it can be raised again afterwards without privileges.
    small.rlim_cur = 30000;
    setrlimit(RLIMIT_FSIZE, &small);
    const QString error = voiceErrorOf([&] {
        AudiogramGenerator::render(path("voice.wav"), "t", "c", path("old.mp4"), Shape::landscape16x9,
                                   [&](double f) { reports.push_back(f); });
    });
    // The limit applies to the whole process, so it and the signal handler are restored before the
    // checks run and before other tests write files.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_TRUE(error.startsWith("The waveform video could not be written:")) << error.toStdString();
    EXPECT_EQ(bytes(path("old.mp4")), "the user's earlier video");
    EXPECT_EQ(entries(), (QStringList{"old.mp4", "voice.wav"}));
}

TEST_F(WaveformVideoTest, ASuccessfulRenderReplacesTheExistingFile) {
    writeWav(path("voice.wav"), sine(48000, 440, 0.4f, 0.5));
    writeBytes(path("old.mp4"), "the user's earlier video");
    AudiogramGenerator::render(path("voice.wav"), "t", "c", path("old.mp4"));
    EXPECT_EQ(probe(path("old.mp4")).frames, 15);
    // A destination in a folder that doesn't exist ends in std::system_error, not in a VoiceError.
    EXPECT_THROW(AudiogramGenerator::render(path("voice.wav"), "t", "c", path("missing/out.mp4")), std::system_error);
}

}  // namespace
