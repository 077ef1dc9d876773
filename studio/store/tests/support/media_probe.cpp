/*
 * Opens a media file with libavformat, notes the codec and format of its first video stream and of
 * the audio stream the library ranks best, and finds the audio's length by decoding all of it. A
 * file that cannot be opened gives a result with its default values.
 */
#include "media_probe.h"

#include <QFile>
#include <cstdint>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// The samples the decoder gives for the stream, after the container's skips at both ends.
std::int64_t decodedSamples(AVFormatContext* format, int stream) {
    const AVCodecParameters* parameters = format->streams[stream]->codecpar;
    AVCodecContext* decoder = avcodec_alloc_context3(avcodec_find_decoder(parameters->codec_id));
    std::int64_t samples = 0;
    if (avcodec_parameters_to_context(decoder, parameters) >= 0 && avcodec_open2(decoder, nullptr, nullptr) >= 0) {
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        const auto drain = [&] {
            while (avcodec_receive_frame(decoder, frame) >= 0) samples += frame->nb_samples;
        };
        // Each packet is unreferenced, including those of other streams. The decoder is drained
        // after each one it accepts, because it may refuse more input while finished frames are
        // waiting. The loop leaves the file read to its end.
        while (av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == stream && avcodec_send_packet(decoder, packet) >= 0) drain();
            av_packet_unref(packet);
        }
        // A null packet marks the end of the input. The decoder then gives up the frames it was
        // holding back, without which the count would fall short.
        avcodec_send_packet(decoder, nullptr);
        drain();
        av_frame_free(&frame);
        av_packet_free(&packet);
    }
    avcodec_free_context(&decoder);
    return samples;
}

}  // namespace

MediaProbe probe(const QString& path) {
    MediaProbe p;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) return p;
    avformat_find_stream_info(format, nullptr);
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVCodecParameters* c = format->streams[i]->codecpar;
        if (c->codec_type == AVMEDIA_TYPE_VIDEO && p.videoCodec.isEmpty()) {
            p.videoCodec = QString::fromLatin1(avcodec_get_name(c->codec_id));
            p.width = c->width;
            p.height = c->height;
        }
    }
    // Gives a negative number when there is no audio, and the audio fields then keep their
    // defaults.
    const int audio = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (audio >= 0) {
        const AVCodecParameters* c = format->streams[audio]->codecpar;
        p.audioCodec = QString::fromLatin1(avcodec_get_name(c->codec_id));
        p.sampleRate = c->sample_rate;
        p.channels = c->ch_layout.nb_channels;
        // nb_samples counts per channel, so 88,200 samples at 44,100 Hz are 2 seconds in stereo as
        // in mono. The check avoids dividing by zero.
        if (p.sampleRate > 0) p.seconds = double(decodedSamples(format, audio)) / p.sampleRate;
    }
    avformat_close_input(&format);
    return p;
}
