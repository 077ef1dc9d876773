// Audio in the studio's processing form: 32-bit float samples, one array per channel, at the file's own rate.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

struct AudioBuffer {
    double sampleRate = 0;
    std::vector<std::vector<float>> channels;

    std::size_t frameLength() const { return channels.empty() ? 0 : channels.front().size(); }
    int channelCount() const { return int(channels.size()); }
    void setFrameLength(std::size_t frames);

    // A buffer of frames zeroed frames, or nothing when the memory cannot be had.
    static std::optional<AudioBuffer> make(double sampleRate, int channelCount, std::size_t frames);
};
