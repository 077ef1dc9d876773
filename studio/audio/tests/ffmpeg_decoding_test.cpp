/*
 * Checks decoding through FFmpeg of formats that libsndfile does not read. Two helpers build the
 * inputs with FFmpeg itself: one wraps known PCM samples in Matroska, the other encodes a tone as
 * AAC and adds the frame headers by hand. The tests write these to a temporary folder and open
 * them with the ordinary file reader, checking exact samples and length in one case and refusal in
 * the other.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>
#include <cstring>
#include <QTemporaryDir>

#include "test_signals.h"

#include "audio/audio_file_error.h"

extern "C" {
#include <libavcodec/avcodec.h>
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
    // This is a request only: writing the header may replace the time base, which is why packet
    // times are converted with the stream's value afterwards.
    stream->time_base = {1, rate};
    // The header is written only if the file opened, and a failure skips the packets and trailer
    // too.
    bool ok = avio_open(&out->pb, name.constData(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(out, nullptr) >= 0;
    for (std::size_t at = 0; ok && at < samples.size(); at += 1024) {
        // The last packet may be shorter: 132317 samples make 129 full packets and one of 221.
        const std::size_t n = std::min<std::size_t>(1024, samples.size() - at);
        AVPacket* packet = av_packet_alloc();
        av_new_packet(packet, int(n * 2));
        std::memcpy(packet->data, samples.data() + at, n * 2);
        // In a millisecond time base, sample 1024 at 44100 Hz falls at 23.2 ms and is stored as
        // 23, so timestamps alone cannot give the exact length.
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

// The 7-byte ADTS header of an AAC LC frame at 48 kHz without checksum, for a frame of size bytes in all.
QByteArray adtsHeader(int channels, int size) {
    // The size is 13 bits spread over three bytes, so it must stay below 8192. For 300 the parts
    // are 0, 37 and 4, and 37 * 8 + 4 gives 300 again. The channel count is split across two bytes
    // in the same way.
    const char header[] = {'\xff', '\xf1', char(0x40 | 3 << 2 | channels >> 2), char((channels & 3) << 6 | size >> 11),
                           char(size >> 3), char((size & 7) << 5 | 0x1f), '\xfc'};
    return QByteArray(header, sizeof header);
}

// A 48 kHz tone encoded as AAC in ADTS, which libsndfile does not read; two such streams joined stay one stream.
QByteArray adtsTone(int channels, int frames) {
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_AAC);
    AVCodecContext* codec = avcodec_alloc_context3(encoder);
    codec->sample_rate = 48000;
    codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    codec->bit_rate = 64000 * channels;
    av_channel_layout_default(&codec->ch_layout, channels);
    QByteArray out;
    if (avcodec_open2(codec, encoder, nullptr) < 0) return out;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // One input frame may yield no packet or several, so everything ready is drained after each
    // send. The header size includes its own 7 bytes.
    const auto encode = [&](const AVFrame* input) {
        avcodec_send_frame(codec, input);
        while (avcodec_receive_packet(codec, packet) >= 0) {
            out += adtsHeader(channels, packet->size + 7);
            out.append(reinterpret_cast<const char*>(packet->data), packet->size);
            av_packet_unref(packet);
        }
    };
    // The frame size is known only once the encoder is open, so the tone is generated after that.
    const auto tone = sine(48000, 440, 0.5f, double(frames * codec->frame_size) / 48000);
    for (int i = 0; i < frames; ++i) {
        // These fields are set again for each frame because unreferencing it resets them, and the
        // buffer allocation depends on them.
        frame->nb_samples = codec->frame_size;
        frame->format = codec->sample_fmt;
        frame->sample_rate = codec->sample_rate;
        av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
        av_frame_get_buffer(frame, 0);
        // The sample format is planar, so each channel has its own plane and gets the same tone.
        for (int c = 0; c < channels; ++c)
            std::copy_n(tone.begin() + i * codec->frame_size, codec->frame_size,
                        reinterpret_cast<float*>(frame->data[c]));
        frame->pts = std::int64_t(i) * codec->frame_size;
        encode(frame);
        av_frame_unref(frame);
    }
    // A null frame flushes the packets the encoder still holds; without it the end of the tone
    // would be missing.
    encode(nullptr);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    return out;
}

TEST(FfmpegDecoding, ReadsWhatLibsndfileCannotWithItsExactLengthAndSamples) {
    QTemporaryDir temp;
    // The 17 extra samples keep the length off a whole second and a whole packet, so rounding in
    // either would show.
    std::vector<std::int16_t> samples(44100 * 3 + 17);
    // As 7919 is odd, any 65536 consecutive samples take every 16-bit value once, starting with
    // -32768 and -24849.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = std::int16_t((i * 7919) % 65536 - 32768);
    const QString path = temp.filePath("clip.mka");
    ASSERT_TRUE(writeMatroska(path, samples, 44100));

    EXPECT_NEAR(AudioFiles::inspect(path), double(samples.size()) / 44100, 1e-9);
    AudioFileReader whole(path);
    EXPECT_EQ(whole.channelCount(), 1);
    const auto decoded = whole.readRest()->channels.front();
    ASSERT_EQ(decoded.size(), samples.size());
    // Dividing by 32768 is exact in float, so the samples can be compared without a tolerance.
    for (std::size_t i = 0; i < samples.size(); i += 101) ASSERT_EQ(decoded[i], float(samples[i]) / 32768) << i;

    EXPECT_EQ(AudioFileReader(path, 1.0).length(), 44100u);
    AudioFiles::reference(path, temp.filePath("ref.wav"));
    // About 3.0004 s in 48006 frames corresponds to 16 kHz; the tolerance leaves room for
    // resampler rounding.
    EXPECT_NEAR(double(readAll(temp.filePath("ref.wav")).frameLength()), 48006, 2);
}

// A stream whose channel count changes midway is refused rather than read with the first frames' layout.
TEST(FfmpegDecoding, RefusesAStreamWhoseChannelsChangeMidway) {
    QTemporaryDir temp;
    const QByteArray stereo = adtsTone(2, 20), mono = adtsTone(1, 20);
    ASSERT_FALSE(stereo.isEmpty());
    writeBytes(temp.filePath("stereo.aac"), stereo);
    // The unjoined stream must open, which shows that the refusals below come from the change of
    // channels and not from the hand-made headers.
    AudioFileReader steady(temp.filePath("stereo.aac"));
    EXPECT_EQ(steady.channelCount(), 2);
    EXPECT_GT(steady.length(), 0u);

    for (const QByteArray& joined : {stereo + mono, mono + stereo}) {
        writeBytes(temp.filePath("joined.aac"), joined);
        // Both orders are refused by the constructor already, before any samples are asked for.
        EXPECT_THROW(AudioFileReader(temp.filePath("joined.aac")), AudioFileError);
    }
}

}  // namespace
