// The MP4 writer of the waveform video: H.264 frames at 30 per second from ARGB32 images and AAC audio at
// 48,000 Hz mono, 128 kbit/s, resampled from the source's rate. Encoding is synchronous, so every encoder or
// writer failure throws a VoiceError at once instead of leaving a broken file behind.
#pragma once

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <memory>

class WaveformVideoEncoder {
public:
    static constexpr int framesPerSecond = 30;
    static constexpr int audioRate = 48000;
    static constexpr std::int64_t audioBitRate = 128000;

    // Writes into descriptor, an open, seekable file that stays owned by the caller.
    WaveformVideoEncoder(int descriptor, int width, int height, double sourceRate);
    ~WaveformVideoEncoder();
    WaveformVideoEncoder(const WaveformVideoEncoder&) = delete;
    WaveformVideoEncoder& operator=(const WaveformVideoEncoder&) = delete;

    // Mono samples at the source rate, in order.
    void appendAudio(const float* samples, std::size_t count);
    // Seconds of audio handed over so far.
    double audioSeconds() const;
    // An image of the video's size, presented at index / 30 s.
    void appendFrame(const QImage& image, std::int64_t index);
    // Flushes both encoders and completes the file.
    void finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};
