// Playback through Qt Multimedia's default output (the PulseAudio API, which PipeWire serves too).
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>
#include <QTimer>

#include "audio/audio_file_error.h"
#include "audio/audio_file_reader.h"
#include "audio/audio_output.h"
#include "audio/audio_output_stream.h"

namespace {

// One decoded file and the sink that pulls it from stream_. The sink is made on the first play(),
// so a file can be loaded and positioned without a sound device.
class SystemAudioOutput : public AudioOutput {
public:
    explicit SystemAudioOutput(AudioBuffer samples) : stream_(std::move(samples)) {
        stream_.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    double duration() const override { return stream_.duration(); }
    double currentTime() const override { return stream_.currentTime(); }
    void setCurrentTime(double seconds) override { stream_.setCurrentTime(seconds); }
    void setRate(float rate) override { stream_.setRate(rate); }
    void setFinishedHandler(std::function<void()> handler) override { finished_ = std::move(handler); }

    // An idle sink still counts as playing, since it may only be short of data for a moment; at
    // the end of the file the handler in makeSink() stops it.
    bool isPlaying() const override { return sink_ && sink_->state() != QAudio::StoppedState && !paused_; }

    // A suspended sink is resumed; otherwise it starts pulling from the stream's present position.
    // Once made, the sink is kept, along with the device that was the default at that time.
    bool play() override {
        paused_ = false;
        if (sink_ && sink_->state() == QAudio::SuspendedState) {
            sink_->resume();
            return sink_->error() == QAudio::NoError;
        }
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull()) return false;
        if (!sink_) makeSink(device);
        sink_->start(&stream_);
        return sink_->error() == QAudio::NoError && sink_->state() != QAudio::StoppedState;
    }

    void pause() override {
        paused_ = true;
        if (sink_) sink_->suspend();
    }

    void stop() override {
        paused_ = false;
        if (sink_) sink_->stop();
    }

private:
    // The format has to match what stream_ hands out: interleaved floats at the file's own rate.
    // Playback speed is handled inside the stream and leaves the format alone.
    void makeSink(const QAudioDevice& device) {
        QAudioFormat format;
        format.setSampleRate(int(stream_.sampleRate()));
        format.setChannelCount(stream_.channelCount());
        format.setSampleFormat(QAudioFormat::Float);
        sink_ = std::make_unique<QAudioSink>(device, format);
        QObject::connect(sink_.get(), &QAudioSink::stateChanged, sink_.get(), [this](QAudio::State state) {
            // Idle before the last sample is a mere shortage and is ignored. The sink is stopped
            // before the callback, so isPlaying() is already false there.
            if (state != QAudio::IdleState || !stream_.finished()) return;
            sink_->stop();
            if (finished_) finished_();
        });
    }

    // Declared before sink_ and therefore destroyed after it, so the sink cannot pull from a dead
    // stream.
    AudioOutputStream stream_;
    std::unique_ptr<QAudioSink> sink_;
    std::function<void()> finished_;
    bool paused_ = false;
};

class SystemAudioOutputDevice : public AudioOutputDevice {
public:
    // Decodes the rest of the file into memory, 384,000 bytes a second for 48 kHz stereo; the
    // reader goes away with this call and playback uses the samples alone.
    std::unique_ptr<AudioOutput> open(const QString& path) override {
        AudioFileReader reader(path);
        auto samples = reader.readRest();
        if (!samples) throw AudioFileError(QStringLiteral("There is not enough memory to play “%1”.").arg(path));
        return std::make_unique<SystemAudioOutput>(std::move(*samples));
    }
};

class EventLoopTimer : public TickTimer {
public:
    EventLoopTimer(std::chrono::milliseconds interval, std::function<void()> tick) {
        timer_.callOnTimeout(std::move(tick));
        timer_.start(interval);
    }

private:
    QTimer timer_;
};

}  // namespace

namespace AudioOutputs {

std::shared_ptr<AudioOutputDevice> systemDevice() { return std::make_shared<SystemAudioOutputDevice>(); }

TickTimerFactory eventLoopTimers() {
    return [](std::chrono::milliseconds interval, std::function<void()> tick) -> std::unique_ptr<TickTimer> {
        return std::make_unique<EventLoopTimer>(interval, std::move(tick));
    };
}

}  // namespace AudioOutputs
