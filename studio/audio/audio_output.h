// The playback device seen by AudioPlayer: a file opened for playback and the device that opens it, plus the
// repeating timer that drives position updates. Tests put fakes with a virtual clock behind these interfaces.
#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <memory>

// One file ready to play. Times are in seconds of the file; a time outside 0...duration is clamped when set.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;

    virtual double duration() const = 0;
    virtual double currentTime() const = 0;
    virtual void setCurrentTime(double seconds) = 0;
    // Playback speed; the pitch stays as recorded.
    virtual void setRate(float rate) = 0;
    // Answers whether playback runs: without a sound device it does not.
    virtual bool play() = 0;
    virtual void pause() = 0;
    // Halts playback; the current time stays where it was.
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
    // Called on the main thread when playback reaches the end of the file.
    virtual void setFinishedHandler(std::function<void()> handler) = 0;
};

class AudioOutputDevice {
public:
    virtual ~AudioOutputDevice() = default;
    // Throws the audio-file layer's error when the file cannot be decoded.
    virtual std::unique_ptr<AudioOutput> open(const QString& path) = 0;
};

// A repeating timer on the main thread's event loop; destroying it ends the ticks.
class TickTimer {
public:
    virtual ~TickTimer() = default;
};

using TickTimerFactory =
    std::function<std::unique_ptr<TickTimer>(std::chrono::milliseconds interval, std::function<void()> tick)>;

namespace AudioOutputs {

// The sound server's default output through Qt Multimedia.
std::shared_ptr<AudioOutputDevice> systemDevice();

// Repeating QTimers on the calling thread's event loop.
TickTimerFactory eventLoopTimers();

}  // namespace AudioOutputs
