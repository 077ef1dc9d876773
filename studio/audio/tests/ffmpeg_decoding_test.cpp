#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>
#include <cstring>
#include <QTemporaryDir>

#include "test_signals.h"

extern "C" {
#include <libavformat/avformat.h>
}

using namespace TestSignals;

namespace {

// Stores 16-bit PCM in a Matroska container, which libsndfile does not read and FFmpeg does.
bool writeMatroska(const QString& path, const std::vector<std::int16_t>& samples, int rate) {
    AVFormatContext* out = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (avformat_alloc_output_context2(&out, nullptr, "matroska", name.constData()) < 0) return false;
    AVStream* stream = avformat_new_stream(out, nullptr);
    stream->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    stream->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
    stream->codecpar->sample_rate = rate;
    stream->codecpar->bits_per_coded_sample = 16;
    av_channel_layout_default(&stream->codecpar->ch_layout, 1);
    stream->time_base = {1, rate};
    bool ok = avio_open(&out->pb, name.constData(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(out, nullptr) >= 0;
    for (std::size_t at = 0; ok && at < samples.size(); at += 1024) {
        const std::size_t n = std::min<std::size_t>(1024, samples.size() - at);
        AVPacket* packet = av_packet_alloc();
        av_new_packet(packet, int(n * 2));
        std::memcpy(packet->data, samples.data() + at, n * 2);
        packet->pts = packet->dts = av_rescale_q(std::int64_t(at), {1, rate}, stream->time_base);
        packet->duration = av_rescale_q(std::int64_t(n), {1, rate}, stream->time_base);
        ok = av_interleaved_write_frame(out, packet) >= 0;
        av_packet_free(&packet);
    }
    ok = ok && av_write_trailer(out) >= 0;
    avio_closep(&out->pb);
    avformat_free_context(out);
    return ok;
}

TEST(FfmpegDecoding, ReadsWhatLibsndfileCannotWithItsExactLengthAndSamples) {
    QTemporaryDir temp;
    std::vector<std::int16_t> samples(44100 * 3 + 17);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = std::int16_t((i * 7919) % 65536 - 32768);
    const QString path = temp.filePath("clip.mka");
    ASSERT_TRUE(writeMatroska(path, samples, 44100));

    EXPECT_NEAR(AudioFiles::inspect(path), double(samples.size()) / 44100, 1e-9);
    AudioFileReader whole(path);
    EXPECT_EQ(whole.channelCount(), 1);
    const auto decoded = whole.readRest()->channels.front();
    ASSERT_EQ(decoded.size(), samples.size());
    for (std::size_t i = 0; i < samples.size(); i += 101) ASSERT_EQ(decoded[i], float(samples[i]) / 32768) << i;

    EXPECT_EQ(AudioFileReader(path, 1.0).length(), 44100u);
    AudioFiles::reference(path, temp.filePath("ref.wav"));
    EXPECT_NEAR(double(readAll(temp.filePath("ref.wav")).frameLength()), 48006, 2);
}

}  // namespace
