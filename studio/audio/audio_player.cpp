/*
 * Drives one AudioOutput and mirrors its state in properties that views can watch. load() opens a
 * file and replaces player_, toggle() starts or pauses it, and during playback a timer copies the
 * output's time into the position. The setters at the end emit only when a value differs and store
 * it first, so a slot that calls the getter reads the new value.
 */
#include "audio/audio_player.h"

#include <QPointer>
#include <exception>

#include "audio/audio_files.h"

namespace {

// The overview is an extra: if it cannot be made, the file still loads, with an empty waveform.
QList<float> overviewOf(const QString& path) {
    try {
        const auto peaks = AudioFiles::waveform(path, AudioPlayer::overviewValues);
        return QList<float>(peaks.begin(), peaks.end());
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

AudioPlayer::AudioPlayer(QObject* parent)
    : AudioPlayer(AudioOutputs::systemDevice(), AudioOutputs::eventLoopTimers(), parent) {}

AudioPlayer::AudioPlayer(std::shared_ptr<AudioOutputDevice> device, TickTimerFactory timers, QObject* parent)
    : QObject(parent), device_(std::move(device)), timers_(std::move(timers)) {}

AudioPlayer::~AudioPlayer() = default;

void AudioPlayer::load(const QString& path, bool autoplay) {
    stop();
    std::unique_ptr<AudioOutput> output = device_->open(path);
    output->setRate(rate_);
    // A late end reported by an output already replaced is ignored; raw is only compared, never
    // dereferenced.
    output->setFinishedHandler([self = QPointer<AudioPlayer>(this), raw = output.get()] {
        if (self && self->player_.get() == raw) self->finished();
    });
    player_ = std::move(output);
    setDuration(player_->duration());
    setLoadedURL(path);
    setWaveform(overviewOf(path));
    if (autoplay) toggle();
}

void AudioPlayer::toggle() {
    if (!player_) return;
    if (player_->isPlaying()) {
        player_->pause();
        setPlaying(false);
        timer_.reset();
        return;
    }
    // A 10 s file standing at 9.995 s starts again from 0 instead of ending at once.
    if (player_->currentTime() >= player_->duration() - rewindTolerance) player_->setCurrentTime(0);
    timer_.reset();
    const bool started = player_->play();
    setPlaying(started);
    if (!started) return;
    timer_ = timers_(positionInterval, [self = QPointer<AudioPlayer>(this)] {
        if (self) self->setPosition(self->player_ ? self->player_->currentTime() : 0);
    });
}

void AudioPlayer::stop() {
    // A tick left running would write the output's time over the position set below.
    timer_.reset();
    if (player_) player_->stop();
    setPlaying(false);
    setPosition(0);
}

void AudioPlayer::setRate(float rate) {
    if (rate_ != rate) {
        // Kept without a file too; load() hands it to the next output.
        rate_ = rate;
        emit rateChanged(rate_);
    }
    if (player_) player_->setRate(rate);
}

void AudioPlayer::seek(double seconds) {
    if (player_) player_->setCurrentTime(seconds);
    setPosition(seconds);
}

void AudioPlayer::clear() {
    stop();
    player_.reset();
    setDuration(0);
    setWaveform({});
    setLoadedURL(std::nullopt);
}

// The last tick can lie well before the end, so the position is set to the full duration here.
void AudioPlayer::finished() {
    setPlaying(false);
    timer_.reset();
    setPosition(duration_);
}

void AudioPlayer::setPlaying(bool playing) {
    if (isPlaying_ == playing) return;
    isPlaying_ = playing;
    emit isPlayingChanged(isPlaying_);
}

void AudioPlayer::setPosition(double position) {
    if (position_ == position) return;
    position_ = position;
    emit positionChanged(position_);
}

void AudioPlayer::setDuration(double duration) {
    if (duration_ == duration) return;
    duration_ = duration;
    emit durationChanged(duration_);
}

void AudioPlayer::setWaveform(QList<float> waveform) {
    if (waveform_ == waveform) return;
    waveform_ = std::move(waveform);
    emit waveformChanged(waveform_);
}

void AudioPlayer::setLoadedURL(std::optional<QString> url) {
    if (loadedURL_ == url) return;
    loadedURL_ = std::move(url);
    emit loadedURLChanged(loadedURL_);
}
