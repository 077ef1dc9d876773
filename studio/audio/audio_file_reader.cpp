#include "audio/audio_file_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "audio/audio_file_error.h"
#include "audio/ffmpeg_decoding.h"
#include "audio/pcm16.h"
#include "audio/sound_file_descriptor.h"
#include "model/regular_file.h"

namespace {

constexpr std::size_t kCountingBlock = 8192;

QString fileName(const QString& path) { return QFileInfo(path).fileName(); }

AudioFileError unreadable(const QString& path, const QString& reason) {
    return AudioFileError(QString("The audio file “%1” could not be read: %2").arg(fileName(path), reason));
}

bool isEmpty(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && info.st_size == 0;
}

}  // namespace

// The open file, and either libsndfile's handle on it or what FFmpeg has already decoded from it into memory.
struct AudioFileReader::Source {
    UniqueFd fd;
    SNDFILE* file = nullptr;
    bool pcm16 = false;
    std::vector<std::int16_t> shorts;
    std::vector<float> floats;
    AudioBuffer decoded;

    ~Source() { close(); }

    // libsndfile's handle from the first byte of the file; false when libsndfile does not read it.
    bool open(SF_INFO& info) {
        close();
        info = {};
        if (::lseek(fd.get(), 0, SEEK_SET) != 0) return false;
        file = SoundFileDescriptor::open(fd.get(), SFM_READ, info);
        return file != nullptr;
    }

    void close() {
        if (file) sf_close(file);
        file = nullptr;
    }

    bool holdsFrame(std::size_t index, int channels) {
        floats.resize(std::size_t(channels));
        return sf_seek(file, sf_count_t(index), SEEK_SET) == sf_count_t(index) &&
               sf_readf_float(file, floats.data(), 1) == 1;
    }

    // The frames that decode from the position on, at most limit.
    std::size_t countFrames(std::size_t limit, int channels) {
        floats.resize(kCountingBlock * std::size_t(channels));
        std::size_t count = 0;
        while (count < limit) {
            const auto wanted = sf_count_t(std::min(limit - count, kCountingBlock));
            const sf_count_t got = sf_readf_float(file, floats.data(), wanted);
            count += std::size_t(std::max<sf_count_t>(got, 0));
            if (got < wanted) break;
        }
        return count;
    }
};

AudioFileReader::AudioFileReader(const QString& path, double secondsLimit)
    : path_(path), source_(std::make_unique<Source>()) {
    source_->fd = RegularFile::openForReading(path);
    if (isEmpty(source_->fd.get())) throw AudioFileError(QString("The audio file “%1” is empty.").arg(fileName(path)));
    SF_INFO info{};
    if (source_->open(info)) {
        settings_ = {info.format, double(info.samplerate), info.channels};
        source_->pcm16 = (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16;
        length_ = std::min(std::size_t(std::max<sf_count_t>(info.frames, 0)),
                           FfmpegDecoding::frameLimit(secondsLimit, info.samplerate));
        settleLength();
        return;
    }
    const QString reason = QString::fromUtf8(sf_strerror(nullptr));
    auto decoded = FfmpegDecoding::decode(path, secondsLimit);
    if (!decoded) throw unreadable(path, reason);
    source_->decoded = std::move(*decoded);
    settings_ = {SF_FORMAT_WAV | SF_FORMAT_PCM_16, source_->decoded.sampleRate, source_->decoded.channelCount()};
    length_ = source_->decoded.frameLength();
}

// libsndfile takes the length from the header (or guesses it from the size of an MP3), which a truncated file
// does not live up to. Unless the last frame decodes, the length becomes the count of frames that do, so that
// reading delivers every frame the length promises. A failed seek can leave the decoder stuck: it starts afresh.
void AudioFileReader::settleLength() {
    if (length_ == 0) return;
    const bool whole = source_->holdsFrame(length_ - 1, channelCount());
    reopen();
    if (whole) return;
    length_ = source_->countFrames(length_, channelCount());
    reopen();
}

void AudioFileReader::reopen() {
    SF_INFO info{};
    if (!source_->open(info)) throw unreadable(path_, QString::fromUtf8(sf_strerror(nullptr)));
}

AudioFileReader::~AudioFileReader() = default;

void AudioFileReader::read(AudioBuffer& buffer, std::size_t frames) {
    const std::size_t wanted = std::min(frames, length_ - position_);
    buffer.sampleRate = settings_.sampleRate;
    buffer.channels.resize(std::size_t(settings_.channelCount));
    buffer.setFrameLength(wanted);
    if (wanted == 0) return;
    const std::size_t channels = buffer.channels.size();
    if (!source_->file) {
        for (std::size_t c = 0; c < channels; ++c) {
            const auto begin = source_->decoded.channels[c].begin() + std::ptrdiff_t(position_);
            std::copy(begin, begin + std::ptrdiff_t(wanted), buffer.channels[c].begin());
        }
        position_ += wanted;
        return;
    }
    // libsndfile delivers interleaved frames; they are spread over the channel arrays here.
    sf_count_t got = 0;
    if (source_->pcm16) {
        source_->shorts.resize(wanted * channels);
        got = sf_readf_short(source_->file, source_->shorts.data(), sf_count_t(wanted));
        for (sf_count_t f = 0; f < got; ++f)
            for (std::size_t c = 0; c < channels; ++c)
                buffer.channels[c][std::size_t(f)] = Pcm16::toFloat(source_->shorts[std::size_t(f) * channels + c]);
    } else {
        source_->floats.resize(wanted * channels);
        got = sf_readf_float(source_->file, source_->floats.data(), sf_count_t(wanted));
        for (sf_count_t f = 0; f < got; ++f)
            for (std::size_t c = 0; c < channels; ++c)
                buffer.channels[c][std::size_t(f)] = source_->floats[std::size_t(f) * channels + c];
    }
    if (got != sf_count_t(wanted)) {
        throw AudioFileError(QString("The audio file “%1” could not be read to its end: %2")
                                 .arg(fileName(path_), shortReadReason()));
    }
    position_ += wanted;
}

QString AudioFileReader::shortReadReason() const {
    if (sf_error(source_->file) != SF_ERR_NO_ERROR) return QString::fromUtf8(sf_strerror(source_->file));
    return QStringLiteral("The file ends early; it may be truncated.");
}

std::optional<AudioBuffer> AudioFileReader::readRest() {
    auto buffer = AudioBuffer::make(settings_.sampleRate, settings_.channelCount, length_ - position_);
    if (buffer) read(*buffer, length_ - position_);
    return buffer;
}
