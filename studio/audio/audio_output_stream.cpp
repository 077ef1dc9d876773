/*
 * Hands decoded samples to a sound device and moves index_, the next frame to take, as it goes. At
 * rate 1 readData() interleaves frames straight from the samples; at another rate it pushes them
 * through the stretcher and collects what comes out. index_ stays at or below the frame count,
 * which the unsigned subtractions rely on.
 */
#include "audio/audio_output_stream.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <vector>

using RubberBand::RubberBandStretcher;

AudioOutputStream::AudioOutputStream(AudioBuffer samples, QObject* parent)
    : QIODevice(parent), samples_(std::move(samples)) {}

AudioOutputStream::~AudioOutputStream() = default;

double AudioOutputStream::duration() const {
    return samples_.sampleRate > 0 ? double(samples_.frameLength()) / samples_.sampleRate : 0;
}

// Counts frames taken from the samples, so with a stretcher it runs ahead of the sound by what the
// stretcher still holds.
double AudioOutputStream::currentTime() const {
    return samples_.sampleRate > 0 ? double(index_) / samples_.sampleRate : 0;
}

void AudioOutputStream::setCurrentTime(double seconds) {
    // 1.5 s at 48,000 Hz is frame 72,000. Negative and NaN times go to frame 0, and the bound of
    // 1e18 keeps an infinite one convertible to an integer.
    const double frame = std::trunc(seconds * samples_.sampleRate);
    index_ = frame > 0 ? std::min(std::size_t(std::min(frame, 1e18)), samples_.frameLength()) : 0;
    if (!stretcher_) return;
    // Sound buffered from the old place must not be heard at the new one.
    stretcher_->reset();
    latency_ = stretcher_->getStartDelay();
}

void AudioOutputStream::setRate(float rate) {
    if (!(rate > 0) || rate == rate_) return;
    rate_ = rate;
    if (rate_ == 1.0f) {
        stretcher_.reset();
        return;
    }
    if (!stretcher_) {
        stretcher_ = std::make_unique<RubberBandStretcher>(
            std::size_t(samples_.sampleRate), std::size_t(std::max(channelCount(), 1)),
            RubberBandStretcher::OptionProcessRealTime | RubberBandStretcher::OptionEngineFiner);
    }
    // The ratio stretches duration, the inverse of speed: rate 2 gives 0.5.
    stretcher_->setTimeRatio(1.0 / rate_);
    latency_ = stretcher_->getStartDelay();
}

bool AudioOutputStream::finished() const {
    return index_ >= samples_.frameLength() && (!stretcher_ || stretcher_->available() <= 0);
}

qint64 AudioOutputStream::bytesAvailable() const {
    const auto left = qint64(samples_.frameLength() - index_) * channelCount() * qint64(sizeof(float));
    return left + QIODevice::bytesAvailable();
}

qint64 AudioOutputStream::readData(char* data, qint64 maxSize) {
    const int channels = channelCount();
    if (channels == 0) return 0;
    // Rounded down to whole frames: 1001 bytes of stereo hold 125 frames, and 1000 bytes are
    // reported. Once the samples run out the result is 0, not -1.
    const auto frames = std::size_t(maxSize) / (sizeof(float) * std::size_t(channels));
    auto* out = reinterpret_cast<float*>(data);
    const std::size_t written = stretcher_ ? readStretched(out, frames) : readDirect(out, frames);
    return qint64(written * std::size_t(channels) * sizeof(float));
}

std::size_t AudioOutputStream::readDirect(float* out, std::size_t frames) {
    const std::size_t n = std::min(frames, samples_.frameLength() - index_);
    const auto channels = std::size_t(channelCount());
    for (std::size_t f = 0; f < n; ++f)
        for (std::size_t c = 0; c < channels; ++c) out[f * channels + c] = samples_.channels[c][index_ + f];
    index_ += n;
    return n;
}

std::size_t AudioOutputStream::readStretched(float* out, std::size_t frames) {
    const auto channels = std::size_t(channelCount());
    const std::size_t length = samples_.frameLength();
    std::vector<const float*> input(channels);
    while (stretcher_->available() < int(frames + latency_) && index_ < length) {
        // The stretcher may ask for 0 frames; feeding at least 256, or whatever is left, makes
        // sure that the loop moves on.
        const std::size_t n = std::min<std::size_t>(std::max<std::size_t>(stretcher_->getSamplesRequired(), 256),
                                                    length - index_);
        for (std::size_t c = 0; c < channels; ++c) input[c] = samples_.channels[c].data() + index_;
        index_ += n;
        // The last argument is true only for the chunk that ends the file and makes the stretcher
        // release its tail, so index_ has to be advanced before this call.
        stretcher_->process(input.data(), n, index_ == length);
    }
    std::vector<std::vector<float>> planes(channels);
    while (latency_ > 0 && stretcher_->available() > 0) latency_ -= retrieve(planes, latency_);
    const std::size_t got = retrieve(planes, frames);
    for (std::size_t f = 0; f < got; ++f)
        for (std::size_t c = 0; c < channels; ++c) out[f * channels + c] = planes[c][f];
    return got;
}

// Takes no more than is ready, counting the -1 of a drained stretcher as 0. The planes are scratch
// space: start-up frames read into them are overwritten by the next call.
std::size_t AudioOutputStream::retrieve(std::vector<std::vector<float>>& planes, std::size_t frames) {
    const auto n = std::min<std::size_t>(frames, std::size_t(std::max(stretcher_->available(), 0)));
    if (n == 0) return 0;
    std::vector<float*> output(planes.size());
    for (std::size_t c = 0; c < planes.size(); ++c) {
        planes[c].resize(n);
        output[c] = planes[c].data();
    }
    return stretcher_->retrieve(output.data(), n);
}
