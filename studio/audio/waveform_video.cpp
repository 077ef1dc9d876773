/*
 * Renders an audio file into a video by walking through its frames in order: each step feeds the
 * encoder the audio up to the end of the frame, measures the loudness at the frame's start, draws
 * the picture and appends it. Two readers are open on the same file, one for the loudness samples
 * held in memory and one that streams the sound track. The destination is committed only after the
 * encoder has finished.
 */
#include "audio/waveform_video.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <exception>

#include "audio/audio_buffer.h"
#include "audio/audio_file_reader.h"
#include "audio/destination_file.h"
#include "audio/resampling.h"
#include "audio/video_frame.h"
#include "audio/waveform_video_encoder.h"
#include "model/pause_tag_parser.h"
#include "model/voice_error.h"

namespace AudiogramGenerator {

namespace {

constexpr std::size_t copyBlock = 8192;

// The first channel of the file's opening frames, the part of the file whose loudness the bars show.
std::vector<float> analysisSamples(AudioFileReader& reader) {
    AudioBuffer read;
    // Video frames past this limit have no samples to measure, and rmsAt gives them its fixed
    // level.
    reader.read(read, std::min(reader.length(), analysisLimit));
    if (read.channels.empty()) return {};
    return std::move(read.channels.front());
}

// Feeds the source to the encoder, as mono, until it holds audio up to the given time or the source ends.
void copyAudio(AudioFileReader& source, WaveformVideoEncoder& encoder, double until) {
    AudioBuffer block;
    // Whole blocks are requested, so the audio may run ahead: at 48,000 Hz a video frame needs
    // 1,600 samples, one block of 8,192 serves frames 0 to 4, and frame 5 reads the next.
    while (encoder.audioSeconds() < until && source.position() < source.length()) {
        source.read(block, copyBlock);
        const std::vector<float> mono = Resampling::mixToMono(block);
        encoder.appendAudio(mono.data(), mono.size());
    }
}

}  // namespace

std::int64_t frameCount(double duration) {
    // A duration of 2.01 s gives 60.3, which is rounded up to 61 frames.
    return std::max<std::int64_t>(std::int64_t(std::ceil(duration * WaveformVideoEncoder::framesPerSecond)), 1);
}

double rmsAt(const std::vector<float>& samples, double sampleRate, double t) {
    const double first = std::trunc(t * sampleRate);
    // The negated test also refuses a NaN time. At 48,000 Hz and t = 1 the window starts at
    // 48,000, so at least 49,025 samples are needed.
    if (samples.empty() || !(first >= 0) || first + analysisWindow >= double(samples.size())) return unmeasuredRms;
    const auto start = std::size_t(first);
    double sum = 0;
    for (std::size_t k = start; k < start + analysisWindow; ++k) sum += double(samples[k]) * double(samples[k]);
    return std::sqrt(sum / analysisWindow);
}

void render(const QString& audioPath, const QString& title, const QString& caption, const QString& destinationPath,
            AudiogramAspectRatio aspectRatio, const std::function<void(double)>& progress) {
    AudioFileReader analysis(audioPath);
    const double sampleRate = analysis.sampleRate();
    if (analysis.length() < 1 || !(sampleRate > 0))
        throw VoiceError(QStringLiteral("Audio track has invalid or empty duration."));
    const double duration = double(analysis.length()) / sampleRate;
    const std::vector<float> samples = analysisSamples(analysis);

    const QSize size = AudiogramAspectRatioInfo::dimensions(aspectRatio);
    const std::int64_t frames = frameCount(duration);
    DestinationFile destination(destinationPath);
    // Declared after destination, so it is destroyed first and does not outlive the descriptor it
    // writes to.
    WaveformVideoEncoder encoder(destination.descriptor(), size.width(), size.height(), sampleRate);
    AudioFileReader source(audioPath);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) throw VoiceError(QStringLiteral("Failed to allocate pixel buffer for audiogram video."));

    AudiogramFrame frame;
    frame.totalDuration = duration;
    frame.title = title;
    frame.caption = PauseTagParser::cleanTextWithoutTags(caption).trimmed();
    frame.aspectRatio = aspectRatio;
    for (std::int64_t i = 0; i < frames; ++i) {
        const double t = double(i) / WaveformVideoEncoder::framesPerSecond;
        copyAudio(source, encoder, double(i + 1) / WaveformVideoEncoder::framesPerSecond);
        frame.currentTime = t;
        frame.rms = rmsAt(samples, sampleRate, t);
        drawAudiogramFrame(image, frame);
        encoder.appendFrame(image, i);
        if (i % progressEvery == 0 && progress) progress(double(i) / double(frames));
    }

    // A failure in the last steps is held until progress has received 1.0 and is then rethrown;
    // one inside the loop above leaves at once.
    std::exception_ptr failure;
    try {
        // Aiming a second past the end lets the end of the source stop the copying, not a rounded
        // time.
        copyAudio(source, encoder, duration + 1);
        encoder.finish();
        destination.commit();
    } catch (...) {
        failure = std::current_exception();
    }
    if (progress) progress(1.0);
    if (failure) std::rethrow_exception(failure);
}

}  // namespace AudiogramGenerator
