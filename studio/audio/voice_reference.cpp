/*
 * Turns a recording into a mono 16 kHz voice reference and returns the length of the result in
 * seconds. The checks run from cheap to costly: file size, decoded duration, length after
 * resampling, then loudness. The destination is opened only after the last of them has passed, so
 * a rejected source never gets that far.
 */
#include <sys/stat.h>

#include <QFile>
#include <cerrno>
#include <cmath>
#include <string>
#include <system_error>

#include "audio/audio_file_reader.h"
#include "audio/audio_file_writer.h"
#include "audio/audio_files.h"
#include "audio/resampling.h"
#include "model/voice_error.h"

namespace AudioFiles {

namespace {

constexpr long long kLargestSource = 100LL * 1024 * 1024;
constexpr double kShortestSource = 3.0;
constexpr double kLongestUsed = 30.0;
constexpr double kReferenceRate = 16000;
// Thirty seconds at 16 kHz are 480,000 samples, so the cap lets a result run two samples over.
constexpr std::size_t kOutputCapacity = 480002;
constexpr std::size_t kShortestReference = 48000;
constexpr double kSilenceRms = 0.0008;

void checkSize(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        throw std::system_error(errno, std::generic_category(), "Could not open " + path.toStdString());
    if (info.st_size > kLargestSource) throw VoiceError("Choose an audio recording smaller than 100 MB.");
}

// Needs at least one sample, since an empty vector would divide zero by zero; reference has
// checked the length before it calls this.
double rms(const std::vector<float>& samples) {
    double sum = 0;
    for (const float s : samples) sum += double(s * s);
    return std::sqrt(sum / double(samples.size()));
}

}  // namespace

double reference(const QString& from, const QString& to) {
    checkSize(from);
    // Only the first 30 s are decoded: duration checks need no more, and a long file stays out of memory.
    AudioFileReader source(from, kLongestUsed);
    const double duration = double(source.length()) / source.sampleRate();
    // The negated comparison also refuses a NaN duration, which zero frames at rate zero would
    // give.
    if (!(duration >= kShortestSource) || !std::isfinite(duration))
        throw VoiceError("Record at least 3 seconds. A clean 10–30 second reference works best.");

    const std::size_t used = std::min(std::size_t(source.sampleRate() * kLongestUsed), source.length());
    auto recording = AudioBuffer::make(source.sampleRate(), source.channelCount(), used);
    if (!recording) throw VoiceError("Not enough memory to prepare this reference.");
    source.read(*recording, used);

    auto prepared = Resampling::convertRate(Resampling::mixToMono(*recording), source.sampleRate(), kReferenceRate);
    if (prepared && prepared->size() > kOutputCapacity) prepared->resize(kOutputCapacity);
    // The 3 s minimum is tested again on the converted samples: 3 × 16,000 = 48,000.
    if (!prepared || prepared->size() < kShortestReference)
        throw VoiceError("Could not prepare at least 3 seconds of reference audio.");
    if (!(rms(*prepared) > kSilenceRms))
        throw VoiceError("This reference is silent or too quiet. Please record again closer to the microphone.");

    const AudioBuffer output{kReferenceRate, {std::move(*prepared)}};
    AudioFileWriter destination(to, wavSettings().withSampleRate(kReferenceRate), DestinationFile::Access::OwnerOnly);
    destination.write(output);
    destination.commit();
    // prepared has been moved from, so the length comes from output: 80,000 samples give 5.0 s.
    return double(output.frameLength()) / kReferenceRate;
}

}  // namespace AudioFiles
