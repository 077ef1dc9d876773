/*
 * Records the microphone to a WAV file in a given folder and publishes its state through change
 * signals. A start first asks the device for access; the answer is queued to the recorder's own
 * thread, where a recorder is created and a repeating timer begins to count. Recording ends
 * through stop or when the count reaches the limit. State changes go through setters that emit
 * only when the value differs.
 */
#include "audio/voice_recorder.h"

#include <QDir>
#include <QMetaObject>
#include <QPointer>
#include <QUuid>
#include <exception>

const QString VoiceRecorder::accessRefusedMessage = QStringLiteral(
    "No microphone is available. Connect one or choose an input in your sound settings, or import an audio file.");
const QString VoiceRecorder::couldNotStartMessage = QStringLiteral("The microphone could not start recording.");

namespace {

QString errorText(const std::exception& error) { return QString::fromUtf8(error.what()); }

}  // namespace

VoiceRecorder::VoiceRecorder(QObject* parent)
    : VoiceRecorder(AudioInputs::systemDevice(), AudioOutputs::eventLoopTimers(), parent) {}

VoiceRecorder::VoiceRecorder(std::shared_ptr<AudioInputDevice> device, TickTimerFactory timers, QObject* parent)
    : QObject(parent), device_(std::move(device)), timers_(std::move(timers)) {}

VoiceRecorder::~VoiceRecorder() = default;

void VoiceRecorder::start(const QString& folder) {
    // The callback holds a QPointer because the answer may come after the recorder has been
    // destroyed.
    device_->requestAccess([self = QPointer<VoiceRecorder>(this), folder](bool granted) {
        if (!self) return;
        // The answer may come from any thread; the recorder is only touched on its own.
        QMetaObject::invokeMethod(
            self.data(),
            [self, folder, granted] {
                // Checked again, since the recorder may have gone while the call was waiting in
                // the event queue.
                if (!self) return;
                if (granted) {
                    self->startGranted(folder);
                } else {
                    self->setError(accessRefusedMessage);
                }
            },
            Qt::QueuedConnection);
    });
}

void VoiceRecorder::startGranted(const QString& folder) {
    // A start while recording replaces the running recording, which is stopped first so its file is complete.
    stop();
    // A fresh UUID names each take, so a new recording doesn't reuse the file of an earlier one.
    const QString path = QDir(folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + ".wav");
    try {
        recorder_ = device_->create(path, RecordingSettings{});
    } catch (const std::exception& error) {
        setError(errorText(error));
        return;
    }
    // The device gets the limit too, besides the count kept in tick.
    if (!recorder_->record(limitSeconds)) {
        setError(couldNotStartMessage);
        return;
    }
    // The path and the zeroed count are set before recordingChanged is emitted, so its listeners
    // already see the new take's values.
    setUrl(path);
    setSeconds(0);
    setRecording(true);
    timer_ = timers_(counterInterval, [self = QPointer<VoiceRecorder>(this)] {
        if (self) self->tick();
    });
}

// Counts timer ticks rather than reading a clock. The tick that reaches limitSeconds is still
// published, and then the recording ends.
void VoiceRecorder::tick() {
    setSeconds(seconds_ + 1);
    if (seconds_ < limitSeconds) return;
    if (recorder_) recorder_->stop();
    timer_.reset();
    setRecording(false);
}

// With nothing running this emits no signal, which lets startGranted call it unconditionally.
void VoiceRecorder::stop() {
    if (recorder_) recorder_->stop();
    timer_.reset();
    setRecording(false);
}

void VoiceRecorder::setRecording(bool recording) {
    if (recording_ == recording) return;
    // The value is stored before the signal goes out, so a slot that reads the recorder gets the
    // new state; the other setters keep the same order.
    recording_ = recording;
    emit recordingChanged(recording_);
}

void VoiceRecorder::setSeconds(int seconds) {
    if (seconds_ == seconds) return;
    seconds_ = seconds;
    emit secondsChanged(seconds_);
}

void VoiceRecorder::setUrl(std::optional<QString> url) {
    if (url_ == url) return;
    url_ = std::move(url);
    emit urlChanged(url_);
}

void VoiceRecorder::setError(std::optional<QString> error) {
    if (error_ == error) return;
    error_ = std::move(error);
    emit errorChanged(error_);
}
