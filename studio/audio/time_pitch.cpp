/*
 * Writes a copy of a recording with its speed and pitch changed independently, using Rubber Band
 * in offline mode. Settings close to neutral skip the stretcher and copy the file. Otherwise the
 * whole input is loaded into memory and passed over twice in blocks, once to study and once to
 * process, while finished output is drained into the writer. The destination is committed only
 * after the last block has been written.
 */
#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>

#include "audio/audio_file_reader.h"
#include "audio/audio_file_writer.h"
#include "audio/audio_files.h"
#include "model/voice_error.h"

namespace AudioFiles {

namespace {

using RubberBand::RubberBandStretcher;

constexpr float kLowestRate = 0.05f;
constexpr float kNeutralRateBand = 0.01f;
constexpr float kNeutralPitchBand = 1.0f;
constexpr float kSlowest = 0.5f;
constexpr float kFastest = 2.0f;
constexpr float kWidestPitch = 2400.0f;
constexpr std::size_t kRenderBlock = 4096;

// A rate of 1.005 with 1 cent counts as neutral. A rate of 0.05 or less, or NaN, is neutral
// whatever the pitch, so rate 0 with 300 cents is a plain copy.
bool isNeutral(float rate, float pitchCents) {
    return !(rate > kLowestRate &&
             (std::fabs(rate - 1.0f) > kNeutralRateBand || std::fabs(pitchCents) > kNeutralPitchBand));
}

// Channel pointers into the buffer starting at a frame.
std::vector<const float*> inputFrom(const AudioBuffer& buffer, std::size_t offset) {
    std::vector<const float*> pointers;
    for (const auto& channel : buffer.channels) pointers.push_back(channel.data() + offset);
    return pointers;
}

// Moves whatever output the stretcher has ready into the destination, one render block at a time.
void drain(RubberBandStretcher& stretcher, AudioBuffer& block, AudioFileWriter& destination) {
    // Rubber Band reports 0 when it needs more input and -1 once everything has been retrieved;
    // both end the loop.
    for (int ready = stretcher.available(); ready > 0; ready = stretcher.available()) {
        block.setFrameLength(std::min(std::size_t(ready), kRenderBlock));
        std::vector<float*> pointers;
        for (auto& channel : block.channels) pointers.push_back(channel.data());
        const std::size_t got = stretcher.retrieve(pointers.data(), block.frameLength());
        destination.write(block, 0, got);
    }
}

}  // namespace

void applyTimePitch(const QString& from, const QString& to, float rate, float pitchCents) {
    if (isNeutral(rate, pitchCents)) return DestinationFile::copy(from, to);
    AudioFileReader source(from);
    std::optional<AudioBuffer> input;
    if (source.length() > 0) input = source.readRest();
    if (!input || input->frameLength() == 0) throw VoiceError("Audio take is empty or unreadable.");

    // Rates outside the range are limited, so 0.1 renders as 0.5. The stretcher wants a duration
    // ratio, the inverse: tempo 2 becomes 0.5.
    const double tempo = std::clamp(rate, kSlowest, kFastest);
    // std::clamp would let NaN through, so it is replaced first. 1200 cents, an octave, gives a
    // pitch scale of 2.
    const double cents = std::clamp(std::isnan(pitchCents) ? 0.0f : pitchCents, -kWidestPitch, kWidestPitch);
    // The finer engine keeps the pitch where it belongs; the default one is audibly off.
    RubberBandStretcher stretcher(std::size_t(source.sampleRate()), std::size_t(source.channelCount()),
                                  RubberBandStretcher::OptionProcessOffline | RubberBandStretcher::OptionEngineFiner,
                                  1.0 / tempo, std::pow(2.0, cents / 1200.0));
    const std::size_t frames = input->frameLength();
    stretcher.setExpectedInputDuration(frames);
    stretcher.setMaxProcessSize(kRenderBlock);

    AudioFileWriter destination(to, source.settings());
    auto block = AudioBuffer::make(source.sampleRate(), source.channelCount(), kRenderBlock);
    if (!block) throw VoiceError("Could not allocate offline render buffer.");

    // Offline stretching studies the whole input first, then processes it; the last block is marked final.
    for (std::size_t at = 0; at < frames; at += kRenderBlock) {
        // 10000 frames are split into 4096, 4096 and 1808, and only the last block reaches the
        // total and is marked final.
        const std::size_t n = std::min(kRenderBlock, frames - at);
        stretcher.study(inputFrom(*input, at).data(), n, at + n == frames);
    }
    for (std::size_t at = 0; at < frames; at += kRenderBlock) {
        const std::size_t n = std::min(kRenderBlock, frames - at);
        stretcher.process(inputFrom(*input, at).data(), n, at + n == frames);
        drain(stretcher, *block, destination);
    }
    drain(stretcher, *block, destination);
    destination.commit();
}

}  // namespace AudioFiles
