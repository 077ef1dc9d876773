// The decoded samples of one file, handed to a sound device in pull mode as interleaved 32-bit floats. At a
// changed rate a real-time stretcher keeps the pitch. Positions are clamped to the file, so no read ever leaves
// the decoded samples whatever a caller seeks to.
#pragma once

#include <QIODevice>
#include <memory>
#include <vector>

#include "audio/audio_buffer.h"

namespace RubberBand {
class RubberBandStretcher;
}

class AudioOutputStream : public QIODevice {
public:
    explicit AudioOutputStream(AudioBuffer samples, QObject* parent = nullptr);
    ~AudioOutputStream() override;

    double sampleRate() const { return samples_.sampleRate; }
    int channelCount() const { return samples_.channelCount(); }
    double duration() const;
    double currentTime() const;
    void setCurrentTime(double seconds);
    void setRate(float rate);
    // Every sample has been handed out.
    bool finished() const;

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::size_t readDirect(float* out, std::size_t frames);
    std::size_t readStretched(float* out, std::size_t frames);
    std::size_t retrieve(std::vector<std::vector<float>>& planes, std::size_t frames);

    AudioBuffer samples_;
    std::size_t index_ = 0;
    float rate_ = 1;
    std::unique_ptr<RubberBand::RubberBandStretcher> stretcher_;
    // Output frames of the stretcher's start-up latency, still to be dropped.
    std::size_t latency_ = 0;
};
