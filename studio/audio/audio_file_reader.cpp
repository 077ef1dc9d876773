#include "audio/audio_file_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "audio/audio_file_error.h"
#include "audio/ffmpeg_decoding.h"
#include "audio/pcm16.h"

// Either an open libsndfile handle or a file FFmpeg has already decoded into memory.
struct AudioFileReader::Source {
    SNDFILE* file = nullptr;
    bool pcm16 = false;
    std::vector<std::int16_t> shorts;
    std::vector<float> floats;
    AudioBuffer decoded;

    ~Source() {
        if (file) sf_close(file);
    }
};

namespace {

QString fileName(const QString& path) { return QFileInfo(path).fileName(); }

// A path that cannot even be opened is the file system's error, not a decoding one.
void checkOpenable(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "Could not open " + path.toStdString());
    ::close(fd);
}

}  // namespace

AudioFileReader::AudioFileReader(const QString& path, double secondsLimit)
    : path_(path), source_(std::make_unique<Source>()) {
    checkOpenable(path);
    SF_INFO info{};
    source_->file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (source_->file) {
        settings_ = {info.format, double(info.samplerate), info.channels};
        source_->pcm16 = (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16;
        length_ = std::min(std::size_t(std::max<sf_count_t>(info.frames, 0)),
                           FfmpegDecoding::frameLimit(secondsLimit, info.samplerate));
        return;
    }
    const QString reason = QString::fromUtf8(sf_strerror(nullptr));
    auto decoded = FfmpegDecoding::decode(path, secondsLimit);
    if (!decoded) throw AudioFileError(QString("The audio file “%1” could not be read: %2").arg(fileName(path), reason));
    source_->decoded = std::move(*decoded);
    settings_ = {SF_FORMAT_WAV | SF_FORMAT_PCM_16, source_->decoded.sampleRate, source_->decoded.channelCount()};
    length_ = source_->decoded.frameLength();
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
                                 .arg(fileName(path_), QString::fromUtf8(sf_strerror(source_->file))));
    }
    position_ += wanted;
}

std::optional<AudioBuffer> AudioFileReader::readRest() {
    auto buffer = AudioBuffer::make(settings_.sampleRate, settings_.channelCount, length_ - position_);
    if (buffer) read(*buffer, length_ - position_);
    return buffer;
}
