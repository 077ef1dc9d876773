// Writing float channels into a new audio file of given settings. The file appears under its name only on
// commit (see DestinationFile); a writer destroyed before that leaves nothing behind.
// 16-bit files are converted here (see pcm16.h), which with libsndfile's WAV writer gives the plain 44-byte
// header, "fmt " before "data", that the engine's reader expects. Failures throw AudioFileError.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "audio/audio_buffer.h"
#include "audio/audio_file_settings.h"
#include "audio/destination_file.h"

class AudioFileWriter {
public:
    AudioFileWriter(const QString& path, const AudioFileSettings& settings,
                    DestinationFile::Access access = DestinationFile::Access::Shared);
    ~AudioFileWriter();
    AudioFileWriter(const AudioFileWriter&) = delete;
    AudioFileWriter& operator=(const AudioFileWriter&) = delete;

    const AudioFileSettings& settings() const { return settings_; }

    // Appends frames [offset, offset + frames) of the buffer, whose rate and channel count must be the file's.
    void write(const AudioBuffer& buffer, std::size_t offset, std::size_t frames);
    void write(const AudioBuffer& buffer) { write(buffer, 0, buffer.frameLength()); }
    void commit();

private:
    [[noreturn]] void fail(const QString& reason) const;

    DestinationFile destination_;
    AudioFileSettings settings_;
    SNDFILE* file_ = nullptr;
    bool pcm16_ = false;
    std::vector<std::int16_t> shorts_;
    std::vector<float> floats_;
};
