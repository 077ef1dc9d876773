// Reading an audio file as float channels at its own sample rate. libsndfile reads WAV, AIFF, FLAC, Ogg and
// MP3; whatever it refuses (M4A with AAC or ALAC among others) is decoded whole by FFmpeg, so the length is exact.
// The length is what reading delivers, also of a truncated file whose header promises more. Failures throw
// AudioFileError, or std::system_error when the path cannot be opened or is not a regular file.
#pragma once

#include <QString>
#include <cstddef>
#include <limits>
#include <memory>
#include <optional>

#include "audio/audio_buffer.h"
#include "audio/audio_file_settings.h"

class AudioFileReader {
public:
    static constexpr double unlimited = std::numeric_limits<double>::infinity();

    // Presents at most the first secondsLimit seconds of the file (rounded up to whole frames), so a long file
    // need not be decoded for a short use.
    explicit AudioFileReader(const QString& path, double secondsLimit = unlimited);
    ~AudioFileReader();
    AudioFileReader(const AudioFileReader&) = delete;
    AudioFileReader& operator=(const AudioFileReader&) = delete;

    std::size_t length() const { return length_; }
    double sampleRate() const { return settings_.sampleRate; }
    int channelCount() const { return settings_.channelCount; }
    // The file's own on-disk form (a decoded file reports 16-bit WAV at its rate and channel count).
    const AudioFileSettings& settings() const { return settings_; }
    std::size_t position() const { return position_; }

    // Reads up to frames frames from the position into buffer, which takes the file's processing format and
    // a frame length of what was read; the position advances by as much.
    void read(AudioBuffer& buffer, std::size_t frames);
    // Everything from the position to the end in one buffer, or nothing when the memory cannot be had.
    std::optional<AudioBuffer> readRest();

private:
    struct Source;

    void settleLength();
    void reopen();
    QString shortReadReason() const;

    QString path_;
    std::unique_ptr<Source> source_;
    AudioFileSettings settings_;
    std::size_t length_ = 0;
    std::size_t position_ = 0;
};
