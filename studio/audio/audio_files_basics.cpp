/*
 * Handles the plain jobs on whole files: duration, silence, joining takes and a peak overview. The
 * functions that write share the settings of wavSettings() and end with commit(), so an exception
 * on the way leaves no destination behind. Joining and the overview go through one reused block of
 * 8192 frames, which keeps long files out of memory.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "audio/audio_file_reader.h"
#include "audio/audio_file_writer.h"
#include "audio/audio_files.h"
#include "model/voice_error.h"

namespace AudioFiles {

namespace {

constexpr double kStudioRate = 48000;
constexpr std::size_t kCopyBlock = 8192;
constexpr double kLongestPause = 2;
constexpr double kShortestSilence = 0.02;
constexpr std::size_t kShortSilenceFrames = 960;
constexpr double kLongestSilence = 15;
constexpr std::size_t kOverviewStride = 16;

}  // namespace

const AudioFileSettings& wavSettings() {
    static const AudioFileSettings settings{SF_FORMAT_WAV | SF_FORMAT_PCM_16, kStudioRate, 1};
    return settings;
}

double inspect(const QString& path) {
    const AudioFileReader file(path);
    // The negated comparison also rejects a NaN rate, so the division below has a positive
    // divisor.
    if (file.length() == 0 || !(file.sampleRate() > 0)) throw VoiceError("The audio file is empty or unreadable.");
    return double(file.length()) / file.sampleRate();
}

void generateSilence(const QString& to, double duration) {
    AudioFileWriter destination(to, wavSettings());
    // Durations below 0.02 s, negative ones and NaN take the fixed 960 frames; 1.5 s gives 72,000,
    // and 20 s is held to 15 s.
    const std::size_t frames = duration >= kShortestSilence
                                   ? std::size_t(std::min(duration, kLongestSilence) * kStudioRate)
                                   : kShortSilenceFrames;
    const auto silence = AudioBuffer::make(kStudioRate, 1, frames);
    if (!silence) throw VoiceError("Could not allocate silence buffer.");
    destination.write(*silence);
    destination.commit();
}

void join(const QStringList& sources, const QString& to, double pause) {
    if (sources.isEmpty()) throw VoiceError("No audio takes are selected.");
    AudioFileWriter destination(to, wavSettings());
    auto block = AudioBuffer::make(kStudioRate, 1, kCopyBlock);
    if (!block) throw VoiceError("Could not allocate audio buffer.");
    // 0.25 s becomes 12,000 frames and 5 s is held to 2 s, 96,000; zero, negative and NaN mean no
    // pause.
    const auto pauseFrames = pause > 0 ? std::uint32_t(std::min(pause, kLongestPause) * kStudioRate) : 0u;
    for (qsizetype i = 0; i < sources.size(); ++i) {
        AudioFileReader source(sources[i]);
        // Samples are copied without conversion, so a take must match the destination exactly.
        // Each is checked when its turn comes; a bad one still discards the takes written before
        // it, since commit() is not reached.
        if (source.sampleRate() != kStudioRate || source.channelCount() != 1 || source.length() < 1)
            throw VoiceError("An audio take is missing or not a valid 48kHz mono WAV. Regenerate that segment.");
        while (source.position() < source.length()) {
            source.read(*block, kCopyBlock);
            destination.write(*block);
        }
        if (i + 1 < sources.size() && pause > 0) {
            // Leaving out a pause that does not fit in memory is better than failing the whole join.
            if (const auto silence = AudioBuffer::make(kStudioRate, 1, pauseFrames)) destination.write(*silence);
        }
    }
    destination.commit();
}

std::vector<float> waveform(const QString& path, int count) {
    AudioFileReader file(path);
    auto block = AudioBuffer::make(file.sampleRate(), file.channelCount(), kCopyBlock);
    if (!block || count < 1) return {};
    const auto bins = std::uint64_t(count);
    std::vector<float> values(bins, 0.0f);
    const std::uint64_t length = std::max<std::uint64_t>(file.length(), 1);
    while (file.position() < file.length()) {
        const std::uint64_t start = file.position();
        file.read(*block, kCopyBlock);
        const auto& samples = block->channels.front();
        for (std::size_t i = 0; i < samples.size(); i += kOverviewStride) {
            // With 48,000 frames and 100 bins, frame 24,000 falls into bin 50. The upper bound
            // keeps the index inside the vector.
            const std::uint64_t bin = std::min((start + i) * bins / length, bins - 1);
            values[bin] = std::max(values[bin], std::fabs(samples[i]));
        }
    }
    return values;
}

}  // namespace AudioFiles
