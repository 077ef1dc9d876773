/*
 * Sizes the channel arrays together, so that frameLength(), which looks only at the first, holds
 * for the others too.
 */
#include "audio/audio_buffer.h"

#include <new>
#include <stdexcept>

void AudioBuffer::setFrameLength(std::size_t frames) {
    for (auto& channel : channels) channel.resize(frames);
}

std::optional<AudioBuffer> AudioBuffer::make(double sampleRate, int channelCount, std::size_t frames) {
    // A negative channelCount turns into a huge size and ends as length_error, so it too gives
    // nothing.
    try {
        AudioBuffer buffer{sampleRate, std::vector<std::vector<float>>(std::size_t(channelCount))};
        for (auto& channel : buffer.channels) channel.assign(frames, 0.0f);
        return buffer;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    } catch (const std::length_error&) {
        return std::nullopt;
    }
}
