/*
 * Encodes pictures and sound into an MP4 through FFmpeg's libraries, writing to a descriptor the
 * caller supplies. Sound passes through a resampler into a queue that cuts it into encoder-sized
 * frames; pictures are converted to YUV and encoded directly. Both paths end in drain, which hands
 * finished packets to the muxer. The constructor opens both encoders and then writes the header,
 * and finish must come last because it flushes both and writes the trailer. The FFmpeg objects
 * live in State, whose destructor releases them also when construction fails halfway.
 */
#include "audio/waveform_video_encoder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <algorithm>
#include <cerrno>
#include <mutex>
#include <vector>

#include "model/voice_error.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr int ioBufferSize = 1 << 16;

// Puts FFmpeg's own text for the code beside the name of the step, so the message tells which
// stage failed.
[[noreturn]] void fail(const char* step, int code) {
    char reason[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, reason, sizeof reason);
    throw VoiceError(QStringLiteral("The waveform video could not be written: %1 failed (%2).")
                         .arg(QString::fromUtf8(step), QString::fromUtf8(reason)));
}

// Negative FFmpeg results are errors. Others are passed through, so a call that returns a count
// can be checked and used in one expression.
int check(int code, const char* step) {
    if (code < 0) fail(step, code);
    return code;
}

// For calls that report failure by a null pointer and give no code of their own: null is treated
// as out of memory.
template <typename T>
T* made(T* object, const char* step) {
    if (!object) fail(step, AVERROR(ENOMEM));
    return object;
}

// FFmpeg expects the whole buffer to be written or a negative error, while write may take only
// part of it. The loop therefore goes on from where the last call ended: of 65,536 bytes with
// 40,000 accepted, the next call offers 25,536.
int writeToDescriptor(void* opaque, std::uint8_t* bytes, int size) {
    const int fd = *static_cast<int*>(opaque);
    int left = size;
    while (left > 0) {
        const ssize_t n = ::write(fd, bytes, std::size_t(left));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return AVERROR(errno);
        bytes += n;
        left -= int(n);
    }
    return size;
}

std::int64_t seekDescriptor(void* opaque, std::int64_t offset, int whence) {
    const int fd = *static_cast<int*>(opaque);
    // This is a question about the size, not a move, so the offset has to stay where it is.
    if (whence == AVSEEK_SIZE) {
        struct stat info {};
        return ::fstat(fd, &info) == 0 ? std::int64_t(info.st_size) : AVERROR(errno);
    }
    // AVSEEK_FORCE is a flag FFmpeg may add to whence; lseek does not know it, so it is masked
    // out.
    const off_t at = ::lseek(fd, offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : std::int64_t(at);
}

// The muxer's second pass reads the file back while it writes: a reader of its own over the same descriptor,
// with its own position, so the writer's offset stays where the writer left it.
struct SecondPassReader {
    int fd = -1;
    std::int64_t position = 0;
};

// Reads at the reader's own position, which moves on by the bytes really read. A short read is a
// valid result, but the end of the file must be reported as AVERROR_EOF, not as zero.
int readFromDescriptor(void* opaque, std::uint8_t* bytes, int size) {
    auto* reader = static_cast<SecondPassReader*>(opaque);
    for (;;) {
        const ssize_t n = ::pread(reader->fd, bytes, std::size_t(size), off_t(reader->position));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return AVERROR(errno);
        if (n == 0) return AVERROR_EOF;
        reader->position += n;
        return int(n);
    }
}

std::int64_t seekReader(void* opaque, std::int64_t offset, int whence) {
    auto* reader = static_cast<SecondPassReader*>(opaque);
    struct stat info {};
    if (::fstat(reader->fd, &info) != 0) return AVERROR(errno);
    switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            return std::int64_t(info.st_size);
        case SEEK_SET:
            reader->position = offset;
            break;
        case SEEK_CUR:
            reader->position += offset;
            break;
        case SEEK_END:
            // The offset counts from the current end: with 1,000 bytes in the file, -100 leads to
            // position 900.
            reader->position = std::int64_t(info.st_size) + offset;
            break;
        default:
            return AVERROR(EINVAL);
    }
    return reader->position;
}

// The muxer calls this when it wants to reopen its output for reading. The name it passes is
// ignored, because the descriptor is found through format->opaque, and a request to write is
// refused.
int openSecondPass(AVFormatContext* format, AVIOContext** pb, const char*, int flags, AVDictionary**) {
    if (flags & AVIO_FLAG_WRITE) return AVERROR(EPERM);
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(ioBufferSize));
    if (!buffer) return AVERROR(ENOMEM);
    // The context carries the reader in its opaque pointer, and closeSecondPass deletes it from
    // there.
    auto* reader = new SecondPassReader{*static_cast<int*>(format->opaque)};
    *pb = avio_alloc_context(buffer, ioBufferSize, 0, reader, readFromDescriptor, nullptr, seekReader);
    if (*pb) return 0;
    // Without a context nothing has taken over the reader or the buffer, so both are released
    // here.
    delete reader;
    av_free(buffer);
    return AVERROR(ENOMEM);
}

int closeSecondPass(AVFormatContext*, AVIOContext* pb) {
    delete static_cast<SecondPassReader*>(pb->opaque);
    // FFmpeg may have replaced the buffer given at allocation, so the current one is freed through
    // the context, and before the context itself, which does not free it.
    av_freep(&pb->buffer);
    avio_context_free(&pb);
    return 0;
}

}  // namespace

struct WaveformVideoEncoder::State {
    // Belongs to the caller and is not closed here. The callbacks hold the address of this field,
    // so State must not move while the file is open; the encoder keeps it on the heap.
    int fd = -1;
    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    AVAudioFifo* fifo = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* sound = nullptr;
    AVPacket* packet = nullptr;
    double sourceRate = 0;
    // Counts samples at the source rate as they come in, and audioSeconds is derived from it.
    // audioPts counts samples at the output rate as they go to the encoder, so the two differ
    // whenever the rates do.
    std::int64_t sourceSamples = 0;
    std::int64_t audioPts = 0;

    // May run on a partly built State, when one of the open steps has thrown, so the members may
    // still be null.
    ~State() {
        av_packet_free(&packet);
        av_frame_free(&sound);
        av_frame_free(&picture);
        if (fifo) av_audio_fifo_free(fifo);
        swr_free(&resampler);
        sws_freeContext(scaler);
        avcodec_free_context(&audio);
        avcodec_free_context(&video);
        if (io) av_freep(&io->buffer);
        avio_context_free(&io);
        avformat_free_context(format);
    }

    void openVideo(int width, int height) {
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        // libx264 is preferred; without it, whichever H.264 encoder FFmpeg offers is used.
        if (!codec) codec = avcodec_find_encoder(AV_CODEC_ID_H264);
        if (!codec) fail("finding an H.264 encoder", AVERROR_ENCODER_NOT_FOUND);
        videoStream = made(avformat_new_stream(format, nullptr), "adding the video track");
        video = made(avcodec_alloc_context3(codec), "setting up the video encoder");
        video->width = width;
        video->height = height;
        video->pix_fmt = AV_PIX_FMT_YUV420P;
        // One tick is one frame, which lets appendFrame use the frame index directly as the
        // timestamp.
        video->time_base = {1, framesPerSecond};
        video->framerate = {framesPerSecond, 1};
        // MP4 keeps the codec's setup data in the file header instead of in the stream, and the
        // encoder must know this before it is opened.
        if (format->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        check(avcodec_open2(video, codec, nullptr), "opening the video encoder");
        // Copied only after opening, because the encoder produces its setup data at that point.
        check(avcodec_parameters_from_context(videoStream->codecpar, video), "describing the video track");
        // This is only a proposal: the muxer may choose another time base when the header is
        // written, which is why drain rescales every packet.
        videoStream->time_base = video->time_base;
        videoStream->avg_frame_rate = video->framerate;
        // BGRA is how a 32-bit ARGB pixel lies in memory on a little-endian machine. Source and
        // target have the same size, so only the colour format changes.
        scaler = made(sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height, AV_PIX_FMT_YUV420P, SWS_BICUBIC,
                                     nullptr, nullptr, nullptr),
                      "setting up the colour conversion");
        picture = made(av_frame_alloc(), "allocating a video frame");
        picture->format = AV_PIX_FMT_YUV420P;
        picture->width = width;
        picture->height = height;
        check(av_frame_get_buffer(picture, 0), "allocating a video frame");
    }

    void openAudio() {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!codec) fail("finding an AAC encoder", AVERROR_ENCODER_NOT_FOUND);
        audioStream = made(avformat_new_stream(format, nullptr), "adding the audio track");
        audio = made(avcodec_alloc_context3(codec), "setting up the audio encoder");
        audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
        audio->sample_rate = audioRate;
        audio->ch_layout = AV_CHANNEL_LAYOUT_MONO;
        audio->bit_rate = audioBitRate;
        audio->time_base = {1, audioRate};
        if (format->oformat->flags & AVFMT_GLOBALHEADER) audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        check(avcodec_open2(audio, codec, nullptr), "opening the audio encoder");
        check(avcodec_parameters_from_context(audioStream->codecpar, audio), "describing the audio track");
        audioStream->time_base = audio->time_base;
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        // The input is interleaved float and the output planar, which for one channel is the same
        // layout.
        check(swr_alloc_set_opts2(&resampler, &mono, AV_SAMPLE_FMT_FLTP, audioRate, &mono, AV_SAMPLE_FMT_FLT,
                                  int(sourceRate), 0, nullptr),
              "setting up the resampler");
        check(swr_init(resampler), "setting up the resampler");
        // Starts with room for one encoder frame; resample enlarges it before each write.
        fifo = made(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 1, audio->frame_size), "allocating the audio queue");
        sound = made(av_frame_alloc(), "allocating an audio frame");
        // The one packet serves both tracks, as drain empties it before it is used again.
        packet = made(av_packet_alloc(), "allocating a packet");
    }

    void openFile() {
        auto* buffer = static_cast<std::uint8_t*>(made(av_malloc(ioBufferSize), "allocating the output buffer"));
        // Opened for writing, so there is no read callback. The seek callback is needed because
        // the muxer goes back to fill in sizes it learns later.
        io = avio_alloc_context(buffer, ioBufferSize, 1, &fd, nullptr, writeToDescriptor, seekDescriptor);
        if (!io) av_free(buffer);
        made(io, "setting up the output file");
        format->pb = io;
        // The index goes before the media, so a player can start before the whole file has arrived. The muxer
        // refuses that for a context marked as custom output, so the file is read back through the callbacks.
        format->opaque = &fd;
        format->io_open = openSecondPass;
        format->io_close2 = closeSecondPass;
        AVDictionary* options = nullptr;
        av_dict_set(&options, "movflags", "+faststart", 0);
        const int written = avformat_write_header(format, &options);
        // Freed before the result is checked, so that a failed header does not leak the options.
        av_dict_free(&options);
        check(written, "writing the file header");
    }

    // Hands every packet the encoder has ready to the muxer, which interleaves the tracks by time.
    void drain(AVCodecContext* codec, AVStream* stream, std::int64_t frameDuration) {
        for (;;) {
            const int received = avcodec_receive_packet(codec, packet);
            // EAGAIN means the encoder wants more input first, and EOF that a flushed encoder is
            // empty. Both are normal ends of the loop.
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
            check(received, "encoding");
            // Must be set before the rescaling, as frameDuration is in codec ticks. With a stream
            // time base of 1/15360, one video tick of 1/30 s becomes 512.
            if (packet->duration == 0) packet->duration = frameDuration;
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // The muxer takes over the packet's data and leaves the packet blank, ready for the
            // next round.
            check(av_interleaved_write_frame(format, packet), "writing a packet");
        }
    }

    // Encodes full frames and leaves the rest queued until final is set. With a frame size of
    // 1,024 and 2,500 samples queued, two frames go out and 452 samples wait; a final call sends
    // these as a short last frame.
    void encodeAudioFrames(bool final) {
        while (av_audio_fifo_size(fifo) >= audio->frame_size || (final && av_audio_fifo_size(fifo) > 0)) {
            const int count = std::min(av_audio_fifo_size(fifo), audio->frame_size);
            // The encoder may still refer to the previous buffer, so each round drops it and takes
            // a new one. This also clears the fields, which are therefore set again below.
            av_frame_unref(sound);
            sound->format = AV_SAMPLE_FMT_FLTP;
            sound->sample_rate = audioRate;
            sound->nb_samples = count;
            check(av_channel_layout_copy(&sound->ch_layout, &audio->ch_layout), "preparing audio");
            check(av_frame_get_buffer(sound, 0), "allocating audio");
            if (av_audio_fifo_read(fifo, reinterpret_cast<void**>(sound->data), count) != count)
                fail("reading the audio queue", AVERROR_BUG);
            // In ticks of 1/48,000 s, so full frames of 1,024 samples get 0, 1,024, 2,048 and so
            // on.
            sound->pts = audioPts;
            audioPts += count;
            check(avcodec_send_frame(audio, sound), "encoding audio");
            drain(audio, audioStream, count);
        }
    }

    // Null samples with a count of zero flush what the resampler has held back, as finish does.
    void resample(const float* samples, int count) {
        // An upper bound, not the exact number: the queue and the vector are sized by it, and only
        // the samples really produced are queued.
        const int room = swr_get_out_samples(resampler, count);
        check(room, "resampling audio");
        if (room == 0) return;
        check(av_audio_fifo_realloc(fifo, av_audio_fifo_size(fifo) + room), "allocating the audio queue");
        std::vector<float> out(static_cast<std::size_t>(room));
        std::uint8_t* outPlanes[] = {reinterpret_cast<std::uint8_t*>(out.data())};
        const std::uint8_t* inPlanes[] = {reinterpret_cast<const std::uint8_t*>(samples)};
        const int produced = check(swr_convert(resampler, outPlanes, room, samples ? inPlanes : nullptr, count),
                                   "resampling audio");
        void* planes[] = {out.data()};
        if (av_audio_fifo_write(fifo, planes, produced) != produced) fail("queueing audio", AVERROR(ENOMEM));
    }
};

// The order matters: the tracks need the format context, and openFile writes a header that
// describes both, so it comes after the two encoders are open.
WaveformVideoEncoder::WaveformVideoEncoder(int descriptor, int width, int height, double sourceRate)
    : state_(std::make_unique<State>()) {
    // The encoders' statistics would flood the studio's error stream; failures are reported by exception.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_ERROR); });
    state_->fd = descriptor;
    state_->sourceRate = sourceRate;
    check(avformat_alloc_output_context2(&state_->format, nullptr, "mp4", nullptr), "setting up the MP4 writer");
    state_->openVideo(width, height);
    state_->openAudio();
    state_->openFile();
}

WaveformVideoEncoder::~WaveformVideoEncoder() = default;

void WaveformVideoEncoder::appendAudio(const float* samples, std::size_t count) {
    // Small blocks keep the count within an int and the buffers short: 100,000 samples go in as
    // three blocks of 32,768 and one of 1,696.
    constexpr std::size_t block = 1 << 15;
    for (std::size_t done = 0; done < count; done += block) {
        const int n = int(std::min(block, count - done));
        state_->resample(samples + done, n);
        state_->sourceSamples += n;
        state_->encodeAudioFrames(false);
    }
}

double WaveformVideoEncoder::audioSeconds() const { return double(state_->sourceSamples) / state_->sourceRate; }

void WaveformVideoEncoder::appendFrame(const QImage& image, std::int64_t index) {
    State& s = *state_;
    // The encoder may keep earlier pictures for reference. If it still holds this buffer, the call
    // gives the frame a new one, so a picture waiting to be encoded is not overwritten.
    check(av_frame_make_writable(s.picture), "preparing a video frame");
    const std::uint8_t* planes[] = {image.constBits()};
    // Rows of an image can be padded, so the stride comes from the image and not from its width.
    const int strides[] = {int(image.bytesPerLine())};
    sws_scale(s.scaler, planes, strides, 0, image.height(), s.picture->data, s.picture->linesize);
    s.picture->pts = index;
    check(avcodec_send_frame(s.video, s.picture), "encoding a video frame");
    s.drain(s.video, s.videoStream, 1);
}

// Each stage is emptied into the next: resampler, queue, encoders, then the trailer. Nothing may
// be appended afterwards.
void WaveformVideoEncoder::finish() {
    State& s = *state_;
    s.resample(nullptr, 0);
    s.encodeAudioFrames(true);
    // A null frame tells the encoder that no more input follows, so drain then receives all it has
    // held back.
    check(avcodec_send_frame(s.audio, nullptr), "finishing the audio");
    s.drain(s.audio, s.audioStream, s.audio->frame_size);
    check(avcodec_send_frame(s.video, nullptr), "finishing the video");
    s.drain(s.video, s.videoStream, 1);
    check(av_write_trailer(s.format), "finishing the file");
    // The last bytes may still sit in the buffer, and a failed write is only noted in the context,
    // so the error is read after the flush.
    avio_flush(s.io);
    check(s.io->error, "writing the file");
}
