// Recording through Qt Multimedia's default input, written by libsndfile into a private file that takes its name
// only once the recording is complete.
#include <sndfile.h>

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QMediaDevices>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "audio/audio_file_error.h"
#include "audio/destination_file.h"
#include "audio/sound_file_descriptor.h"
#include "audio/voice_recorder_input.h"

namespace {

// A null file_ marks the recording as over: record then refuses to start, take drops its bytes and
// stop has nothing left to complete. While recording, the source's readyRead signal drives take,
// and take itself calls stop at the limit.
class SystemAudioInput : public AudioInput {
public:
    SystemAudioInput(const QString& path, const RecordingSettings& settings)
        : destination_(std::in_place, path, DestinationFile::Access::OwnerOnly), settings_(settings) {
        // libsndfile writes through the descriptor that destination_ opened, so destination_ is
        // built first and must stay alive until file_ is closed.
        SF_INFO info{};
        info.samplerate = settings.sampleRate;
        info.channels = settings.channelCount;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        file_ = SoundFileDescriptor::open(destination_->descriptor(), SFM_WRITE, info);
        if (!file_) throw AudioFileError(QString::fromUtf8(sf_strerror(nullptr)));
    }

    ~SystemAudioInput() override { stop(); }

    bool record(double maxSeconds) override {
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull() || !file_) return false;
        QAudioFormat format;
        format.setSampleRate(settings_.sampleRate);
        format.setChannelCount(settings_.channelCount);
        format.setSampleFormat(QAudioFormat::Int16);
        // The limit is counted in frames, not by a clock: 30 s at 44,100 Hz is 1,323,000 frames.
        limit_ = sf_count_t(maxSeconds * settings_.sampleRate);
        source_ = std::make_unique<QAudioSource>(device, format);
        QIODevice* input = source_->start();
        if (!input || source_->error() != QAudio::NoError) {
            source_.reset();
            return false;
        }
        // The source is the connection's context object, so the connection ends when the source is
        // deleted.
        QObject::connect(input, &QIODevice::readyRead, source_.get(), [this, input] { take(input->readAll()); });
        return true;
    }

    // Ends the recording and completes its file; a second call does nothing.
    void stop() override {
        if (source_) {
            source_->stop();
            // This may run inside the source's own signal, so it is deleted once that returns.
            source_.release()->deleteLater();
        }
        if (!file_) return;
        // Closing completes the WAV header with the final data length, so it has to come before
        // commit.
        sf_close(file_);
        file_ = nullptr;
        try {
            destination_->commit();
        } catch (const std::exception&) {
            // stop also runs from the destructor, where an escaping exception would end the
            // program, so a failed commit only drops the destination.
            destination_.reset();
        }
    }

private:
    void take(const QByteArray& bytes) {
        if (!file_) return;
        const auto frameBytes = sf_count_t(sizeof(std::int16_t)) * settings_.channelCount;
        // With 1,323,000 frames allowed and 1,322,500 written, a chunk of 2,048 bytes holds 1,024
        // frames but only 500 are taken, and the check below then stops the recording.
        const sf_count_t frames = std::min(sf_count_t(bytes.size()) / frameBytes, limit_ - written_);
        if (sf_writef_short(file_, reinterpret_cast<const short*>(bytes.constData()), frames) != frames) {
            stop();
            return;
        }
        written_ += frames;
        if (written_ >= limit_) stop();
    }

    std::optional<DestinationFile> destination_;
    RecordingSettings settings_;
    SNDFILE* file_ = nullptr;
    std::unique_ptr<QAudioSource> source_;
    sf_count_t limit_ = 0;
    sf_count_t written_ = 0;
};

class SystemAudioInputDevice : public AudioInputDevice {
public:
    void requestAccess(std::function<void(bool)> answer) override {
        // The answer is given before requestAccess returns, on the caller's thread.
        answer(!QMediaDevices::defaultAudioInput().isNull());
    }

    std::unique_ptr<AudioInput> create(const QString& path, const RecordingSettings& settings) override {
        return std::make_unique<SystemAudioInput>(path, settings);
    }
};

}  // namespace

namespace AudioInputs {

std::shared_ptr<AudioInputDevice> systemDevice() { return std::make_shared<SystemAudioInputDevice>(); }

}  // namespace AudioInputs
