// Records up to 30 seconds from the microphone into a new WAV file. Lives on the main thread; every published
// property announces its changes. Failures to start are reported through error, never thrown.
#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "audio/audio_output.h"
#include "audio/voice_recorder_input.h"

class VoiceRecorder : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool recording READ recording NOTIFY recordingChanged)
    Q_PROPERTY(int seconds READ seconds NOTIFY secondsChanged)

public:
    static constexpr int limitSeconds = 30;
    static constexpr std::chrono::milliseconds counterInterval{1000};
    static const QString accessRefusedMessage;
    static const QString couldNotStartMessage;

    explicit VoiceRecorder(QObject* parent = nullptr);
    VoiceRecorder(std::shared_ptr<AudioInputDevice> device, TickTimerFactory timers, QObject* parent = nullptr);
    ~VoiceRecorder() override;

    bool recording() const { return recording_; }
    int seconds() const { return seconds_; }
    const std::optional<QString>& url() const { return url_; }
    const std::optional<QString>& error() const { return error_; }

    // Asks for the microphone and, once granted, records into a new file named by a UUID in folder.
    void start(const QString& folder);
    void stop();

signals:
    void recordingChanged(bool recording);
    void secondsChanged(int seconds);
    void urlChanged(const std::optional<QString>& url);
    void errorChanged(const std::optional<QString>& error);

private:
    void startGranted(const QString& folder);
    void tick();
    void setRecording(bool recording);
    void setSeconds(int seconds);
    void setUrl(std::optional<QString> url);
    void setError(std::optional<QString> error);

    std::shared_ptr<AudioInputDevice> device_;
    TickTimerFactory timers_;
    std::unique_ptr<AudioInput> recorder_;
    std::unique_ptr<TickTimer> timer_;
    bool recording_ = false;
    int seconds_ = 0;
    std::optional<QString> url_;
    std::optional<QString> error_;
};
