// The microphone seen by VoiceRecorder: the device that grants access and creates recordings, and one recording.
// Tests put fakes behind these interfaces.
#pragma once

#include <QString>
#include <functional>
#include <memory>

// The recording format: 16-bit signed linear PCM, mono, 44,100 Hz, in a WAV file.
struct RecordingSettings {
    int sampleRate = 44100;
    int channelCount = 1;
    int bitDepth = 16;
    bool isFloat = false;
};

// One recording into one file.
class AudioInput {
public:
    virtual ~AudioInput() = default;
    // Starts recording and ends it by itself after at most maxSeconds; answers whether it started.
    virtual bool record(double maxSeconds) = 0;
    virtual void stop() = 0;
};

class AudioInputDevice {
public:
    virtual ~AudioInputDevice() = default;
    // The answer may arrive later and on any thread.
    virtual void requestAccess(std::function<void(bool granted)> answer) = 0;
    // Throws the platform's error when the file or the device cannot be set up.
    virtual std::unique_ptr<AudioInput> create(const QString& path, const RecordingSettings& settings) = 0;
};

namespace AudioInputs {

// The sound server's default input through Qt Multimedia. Desktop Linux asks no permission: access counts as
// granted when a default input device exists.
std::shared_ptr<AudioInputDevice> systemDevice();

}  // namespace AudioInputs
