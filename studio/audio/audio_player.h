// Plays one audio file at a time for the views: play and pause, position, seeking, speed and a peak overview.
// Lives on the main thread; every published property announces its changes.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "audio/audio_output.h"

// player_ is the output of the loaded file, and the properties are copies of its state, refreshed
// by the calls below and by timer ticks. The getters therefore answer without asking the output.
class AudioPlayer : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(double position READ position NOTIFY positionChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(QList<float> waveform READ waveform NOTIFY waveformChanged)
    Q_PROPERTY(float rate READ rate NOTIFY rateChanged)

public:
    // Length of the waveform list, unless the overview could not be made and the list is empty.
    static constexpr int overviewValues = 100;
    static constexpr std::chrono::milliseconds positionInterval{100};
    // Seconds before the end from which toggle() starts over.
    static constexpr double rewindTolerance = 0.01;

    explicit AudioPlayer(QObject* parent = nullptr);
    AudioPlayer(std::shared_ptr<AudioOutputDevice> device, TickTimerFactory timers, QObject* parent = nullptr);
    ~AudioPlayer() override;

    bool isPlaying() const { return isPlaying_; }
    double position() const { return position_; }
    double duration() const { return duration_; }
    const QList<float>& waveform() const { return waveform_; }
    const std::optional<QString>& loadedURL() const { return loadedURL_; }
    float rate() const { return rate_; }

    // Throws the decoder's error; the file loaded before stays loaded, stopped.
    void load(const QString& path, bool autoplay);
    // Does nothing without a file, and leaves isPlaying false when the output does not start.
    void toggle();
    void stop();
    void setRate(float rate);
    void seek(double seconds);
    void clear();

signals:
    void isPlayingChanged(bool isPlaying);
    void positionChanged(double position);
    void durationChanged(double duration);
    void waveformChanged(const QList<float>& waveform);
    void loadedURLChanged(const std::optional<QString>& loadedURL);
    void rateChanged(float rate);

private:
    // Reached through the handler that load() sets, when the output has played to its end.
    void finished();
    void setPlaying(bool playing);
    void setPosition(double position);
    void setDuration(double duration);
    void setWaveform(QList<float> waveform);
    void setLoadedURL(std::optional<QString> url);

    std::shared_ptr<AudioOutputDevice> device_;
    TickTimerFactory timers_;
    std::unique_ptr<AudioOutput> player_;
    // Held only while playback runs. Declared after player_, so it is destroyed first and no tick
    // meets a dead output.
    std::unique_ptr<TickTimer> timer_;
    bool isPlaying_ = false;
    double position_ = 0;
    double duration_ = 0;
    QList<float> waveform_;
    // Empty before the first load and after clear(); stop() keeps it.
    std::optional<QString> loadedURL_;
    // Outlasts load() and clear(), so a chosen speed also holds for the next file.
    float rate_ = 1.0f;
};
