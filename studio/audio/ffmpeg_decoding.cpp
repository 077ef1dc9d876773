/*
 * Opens a media file with FFmpeg, picks its best audio stream and turns its packets into planar
 * float samples. The decode function sends packets to the codec, drain empties the codec after
 * each one, and Collector converts the frames and appends them to one growing buffer. Reading
 * stops at the end of the input or once the buffer holds the frame limit, and only in the first
 * case is the codec flushed. A failure during set-up or decoding discards what was collected.
 */
#include "audio/ffmpeg_decoding.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdint>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace FfmpegDecoding {

namespace {

// FFmpeg's closing functions take the address of a pointer and null it; the deleters here give
// them their own parameter, which is a copy.
struct FormatCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecFreer {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFreer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct ResamplerFreer {
    void operator()(SwrContext* s) const { swr_free(&s); }
};

// Appends decoded frames to the buffer as planar floats at the stream's own rate, up to the limit.
class Collector {
public:
    // The codec is borrowed and must outlive the collector; decode ensures this by declaring the
    // codec first.
    Collector(AVCodecContext* codec, std::size_t limit) : codec_(codec), limit_(limit) {}
    ~Collector() { av_channel_layout_uninit(&input_); }
    Collector(const Collector&) = delete;
    Collector& operator=(const Collector&) = delete;

    // Must succeed before the first add, as it creates the resampler and one vector per channel.
    // It also records the codec's layout and format, against which later frames are checked.
    bool start() {
        if (av_channel_layout_copy(&input_, &codec_->ch_layout) < 0) return false;
        format_ = codec_->sample_fmt;
        AVChannelLayout layout{};
        // A codec may know how many channels it has but not their positions. The usual layout for
        // that count, such as stereo for two, is then given to the resampler, while input_ keeps
        // the unspecified one for comparison with the frames.
        if (codec_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&layout, codec_->ch_layout.nb_channels);
        else if (av_channel_layout_copy(&layout, &codec_->ch_layout) < 0)
            return false;
        SwrContext* raw = nullptr;
        // Rate and layout are the same on both sides, so only the sample format changes and no
        // frames are gained or lost to rate conversion.
        const int made = swr_alloc_set_opts2(&raw, &layout, AV_SAMPLE_FMT_FLTP, codec_->sample_rate, &layout,
                                             codec_->sample_fmt, codec_->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&layout);
        // Ownership is taken before the result is checked, so a resampler that fails to initialize
        // is still freed.
        resampler_.reset(raw);
        if (made < 0 || swr_init(raw) < 0) return false;
        buffer_.sampleRate = codec_->sample_rate;
        buffer_.channels.resize(std::size_t(codec_->ch_layout.nb_channels));
        return true;
    }

    bool full() const { return buffer_.frameLength() >= limit_; }

    bool add(const AVFrame* frame) {
        if (!fitsResampler(frame)) return false;
        const std::size_t start = buffer_.frameLength();
        // The buffer grows by the whole frame first and is cut back afterwards. With 1000 frames
        // held, a limit of 2000 and 1152 arriving, it grows to 2152 and ends at 2000.
        buffer_.setFrameLength(start + std::size_t(frame->nb_samples));
        std::vector<std::uint8_t*> planes;
        // The pointers are taken after the growth, which may have moved the channel data.
        for (auto& channel : buffer_.channels) planes.push_back(reinterpret_cast<std::uint8_t*>(channel.data() + start));
        const int got = swr_convert(resampler_.get(), planes.data(), frame->nb_samples,
                                    const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
        if (got < 0) return false;
        buffer_.setFrameLength(std::min(start + std::size_t(got), limit_));
        return true;
    }

    // Moves the samples out, so it has to be the last use of the collector.
    AudioBuffer take() { return std::move(buffer_); }

private:
    // The decoder may change channels, rate or sample format from one frame to the next (an AAC stream can);
    // the resampler would read such a frame with the first one's layout, past the end of its planes.
    bool fitsResampler(const AVFrame* frame) const {
        return frame->format == format_ && double(frame->sample_rate) == buffer_.sampleRate &&
               av_channel_layout_compare(&frame->ch_layout, &input_) == 0;
    }

    AVCodecContext* codec_;
    std::size_t limit_;
    AVChannelLayout input_{};
    int format_ = AV_SAMPLE_FMT_NONE;
    std::unique_ptr<SwrContext, ResamplerFreer> resampler_;
    AudioBuffer buffer_;
};

// Receives every frame the decoder has ready; false on a decoding error.
bool drain(AVCodecContext* codec, AVFrame* frame, Collector& collector) {
    for (;;) {
        const int status = avcodec_receive_frame(codec, frame);
        // Both are normal ends: the decoder wants another packet, or it has been flushed and has
        // no frames left.
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return true;
        if (status < 0) return false;
        const bool added = collector.add(frame);
        av_frame_unref(frame);
        if (!added) return false;
        if (collector.full()) return true;
    }
}

}  // namespace

std::size_t frameLimit(double seconds, double sampleRate) {
    // Rounds up so that the limit covers the last fraction of a frame: 1.5 seconds at 11025 Hz is
    // 16537.5, giving 16538.
    const double frames = std::ceil(seconds * sampleRate);
    // Converting a double beyond the integer range is undefined, so the comparison comes first.
    // Infinity and NaN both fail it and give the largest count.
    return frames < double(std::numeric_limits<std::size_t>::max()) ? std::size_t(frames)
                                                                     : std::numeric_limits<std::size_t>::max();
}

std::optional<AudioBuffer> decode(const QString& path, double secondsLimit) {
    // This level applies to the whole process, not just to this call.
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* rawFormat = nullptr;
    // On failure FFmpeg frees the context itself, so ownership is taken only after success.
    if (avformat_open_input(&rawFormat, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) return std::nullopt;
    const std::unique_ptr<AVFormatContext, FormatCloser> format(rawFormat);
    if (avformat_find_stream_info(format.get(), nullptr) < 0) return std::nullopt;
    const AVCodec* decoder = nullptr;
    const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (stream < 0 || !decoder) return std::nullopt;
    const std::unique_ptr<AVCodecContext, CodecFreer> codec(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), format->streams[stream]->codecpar) < 0 ||
        avcodec_open2(codec.get(), decoder, nullptr) < 0 || codec->sample_rate <= 0 ||
        codec->ch_layout.nb_channels <= 0)
        return std::nullopt;

    Collector collector(codec.get(), frameLimit(secondsLimit, codec->sample_rate));
    if (!collector.start()) return std::nullopt;
    const std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    const std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    while (!collector.full() && av_read_frame(format.get(), packet.get()) >= 0) {
        const bool ours = packet->stream_index == stream;
        // The codec was drained after the previous packet, so it has room for this one. Packets of
        // other streams are skipped, yet they still need the unref below.
        const bool sent = !ours || avcodec_send_packet(codec.get(), packet.get()) >= 0;
        av_packet_unref(packet.get());
        if (!sent || (ours && !drain(codec.get(), frame.get(), collector))) return std::nullopt;
    }
    if (!collector.full()) {
        // An empty packet marks the end of input and makes the decoder release frames it was
        // holding back; without it the last moments of audio could be lost.
        avcodec_send_packet(codec.get(), nullptr);
        if (!drain(codec.get(), frame.get(), collector)) return std::nullopt;
    }
    return collector.take();
}

}  // namespace FfmpegDecoding
