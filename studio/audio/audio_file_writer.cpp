/*
 * Writes float channel buffers to an audio file through libsndfile. The constructor checks the
 * settings and opens the handle on the destination's descriptor, write() interleaves and appends
 * frames, and commit() closes the handle before committing the destination. Without commit() the
 * destructor only closes the handle. After commit() the handle is gone, so no further write may
 * follow.
 */
#include "audio/audio_file_writer.h"

#include <QFileInfo>

#include "audio/audio_file_error.h"
#include "audio/pcm16.h"
#include "audio/sound_file_descriptor.h"

AudioFileWriter::AudioFileWriter(const QString& path, const AudioFileSettings& settings,
                                 DestinationFile::Access access)
    : destination_(path, access), settings_(settings) {
    SF_INFO info{};
    info.samplerate = int(settings.sampleRate);
    info.channels = settings.channelCount;
    info.format = settings.fileFormat;
    // The cast to int drops fractions, so a rate such as 44100.5 is refused here instead of being
    // written as 44100.
    if (settings.sampleRate != double(info.samplerate) || !sf_format_check(&info))
        fail("this sample format cannot be written");
    file_ = SoundFileDescriptor::open(destination_.descriptor(), SFM_WRITE, info);
    if (!file_) fail(QString::fromUtf8(sf_strerror(nullptr)));
    pcm16_ = (settings.fileFormat & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16;
    // Without clipping libsndfile wraps an overload round to the other sign.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

AudioFileWriter::~AudioFileWriter() {
    if (file_) sf_close(file_);
}

void AudioFileWriter::fail(const QString& reason) const {
    throw AudioFileError(
        QString("The audio file “%1” could not be written: %2").arg(QFileInfo(destination_.path()).fileName(), reason));
}

// The caller keeps offset + frames within the buffer's length. Samples are interleaved: in stereo,
// channel 1 of frame 3 lands at 3 * 2 + 1 = 7.
void AudioFileWriter::write(const AudioBuffer& buffer, std::size_t offset, std::size_t frames) {
    if (buffer.sampleRate != settings_.sampleRate || buffer.channelCount() != settings_.channelCount)
        fail("the audio does not have the file's sample rate and channel count");
    const std::size_t channels = buffer.channels.size();
    sf_count_t written = 0;
    if (pcm16_) {
        shorts_.resize(frames * channels);
        for (std::size_t f = 0; f < frames; ++f)
            for (std::size_t c = 0; c < channels; ++c)
                shorts_[f * channels + c] = Pcm16::fromFloat(buffer.channels[c][offset + f]);
        written = sf_writef_short(file_, shorts_.data(), sf_count_t(frames));
    } else {
        floats_.resize(frames * channels);
        for (std::size_t f = 0; f < frames; ++f)
            for (std::size_t c = 0; c < channels; ++c) floats_[f * channels + c] = buffer.channels[c][offset + f];
        written = sf_writef_float(file_, floats_.data(), sf_count_t(frames));
    }
    if (written != sf_count_t(frames)) fail(QString::fromUtf8(sf_strerror(file_)));
}

void AudioFileWriter::commit() {
    const int status = sf_close(file_);
    // Cleared before fail() can throw, so the destructor does not close the handle a second time.
    file_ = nullptr;
    if (status != 0) fail(QString::fromUtf8(sf_error_number(status)));
    destination_.commit();
}
