/*
 * Shortens the silences of a recording. The first channel is divided into short analysis frames,
 * each judged silent or not by its RMS level; keptRuns picks the ranges worth keeping, and
 * trimSilence copies them end to end into a new mono WAV. Audio too short to judge is copied
 * unchanged, as is audio for which no output buffer can be made.
 */
#include <algorithm>
#include <cmath>
#include <utility>

#include "audio/audio_file_reader.h"
#include "audio/audio_file_writer.h"
#include "audio/audio_files.h"
#include "model/voice_error.h"

namespace AudioFiles {

namespace {

constexpr double kAnalysisFrame = 0.02;
constexpr std::size_t kFewestFrames = 3;
// Counted in analysis frames, like the constants around it: 7 frames are 140 ms, and the longest
// pause of 17 is 340 ms.
constexpr std::size_t kMargin = 7;
constexpr std::size_t kLongestPauseKept = 17;

// Whether each 20 ms analysis frame is quieter than the threshold; the incomplete last frame is left out.
std::vector<bool> silentFrames(const std::vector<float>& samples, std::size_t frameSize, float threshold) {
    std::vector<bool> silent(samples.size() / frameSize);
    for (std::size_t j = 0; j < silent.size(); ++j) {
        float sum = 0;
        for (std::size_t i = j * frameSize; i < (j + 1) * frameSize; ++i) sum += samples[i] * samples[i];
        silent[j] = threshold > std::sqrt(sum / float(frameSize));
    }
    return silent;
}

// The analysis frames to keep, as [begin, end) runs in order.
std::vector<std::pair<std::size_t, std::size_t>> keptRuns(const std::vector<bool>& silent, std::size_t minRun) {
    // Must not be zero, or n - 1 would wrap round; trimSilence ensures it by requiring
    // kFewestFrames.
    const std::size_t n = silent.size();
    std::size_t first = 0;
    while (first < n && silent[first]) ++first;
    std::size_t last = n - 1;
    while (last > first && silent[last]) --last;
    // A file that is silent throughout is one long silence from its first frame to its last.
    if (first == n) {
        first = 0;
        last = n - 1;
    }

    // Some silence stays around the sound, clamped to the recording: sound starting at frame 10
    // keeps from frame 3, and sound starting at frame 5 keeps from frame 0.
    const std::size_t start = first > kMargin ? first - kMargin : 0;
    const std::size_t end = std::min(last + kMargin, n - 1);
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t j = start; j <= end;) {
        std::size_t k = j + 1;
        while (k <= end && silent[k] == silent[j]) ++k;
        const std::size_t run = k - j;
        // With a minRun of 30, a silence of 40 frames keeps its first 17, while one of 20 stays
        // whole. The inner minimum matters when minRun is below 17, where a run may be shorter
        // than the cap.
        runs.emplace_back(j, silent[j] && run >= minRun ? j + std::min(run, kLongestPauseKept) : k);
        j = k;
    }
    return runs;
}

}  // namespace

void trimSilence(const QString& from, const QString& to, float thresholdDB, double minSilenceDuration) {
    AudioFileReader source(from);
    std::optional<AudioBuffer> input;
    if (source.length() > 0) input = source.readRest();
    if (!input || input->frameLength() == 0) throw VoiceError("Audio take is empty.");

    // Decibels to linear amplitude, the scale of the RMS values: -40 dB becomes 0.01.
    const auto threshold = float(std::pow(10.0, double(thresholdDB) / 20));
    const auto frameSize = std::size_t(source.sampleRate() * kAnalysisFrame);
    // 0.6 / 0.02 is 29.999... in binary; the tolerance keeps a whole number of frames whole.
    const auto minRun = std::size_t(std::max(minSilenceDuration / kAnalysisFrame + 1e-9, 0.0));
    const auto& samples = input->channels.front();
    if (frameSize == 0 || samples.size() / frameSize < kFewestFrames) return DestinationFile::copy(from, to);

    const auto runs = keptRuns(silentFrames(samples, frameSize, threshold), minRun);
    std::size_t kept = 0;
    // This must equal what the copy below writes, since that copy does not check the output's
    // size. Samples after the last whole analysis frame belong to no run and are dropped.
    for (const auto& [begin, end] : runs) kept += (end - begin) * frameSize;
    auto output = AudioBuffer::make(source.sampleRate(), 1, kept);
    if (!output) return DestinationFile::copy(from, to);
    auto out = output->channels.front().begin();
    for (const auto& [begin, end] : runs)
        out = std::copy(samples.begin() + std::ptrdiff_t(begin * frameSize),
                        samples.begin() + std::ptrdiff_t(end * frameSize), out);

    AudioFileWriter destination(to, wavSettings());
    destination.write(*output);
    destination.commit();
}

}  // namespace AudioFiles
