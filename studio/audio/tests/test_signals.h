// Signals generated for the audio tests, and small file helpers around them.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "audio/audio_buffer.h"
#include "audio/audio_file_reader.h"
#include "audio/audio_file_writer.h"
#include "audio/audio_files.h"

namespace TestSignals {

// Starts at phase zero and holds rate * seconds samples. The product is rounded, not truncated, so
// a duration worked out as 24007 / 48000 gives back exactly 24007 samples.
inline std::vector<float> sine(double rate, double frequency, float amplitude, double seconds) {
    std::vector<float> samples(std::size_t(std::llround(rate * seconds)));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = amplitude * float(std::sin(2 * std::numbers::pi * frequency * double(i) / rate));
    return samples;
}

// Rounds its length as the other generators do, so that parts of equal duration line up when
// joined.
inline std::vector<float> silence(double rate, double seconds) {
    return std::vector<float>(std::size_t(std::llround(rate * seconds)), 0.0f);
}

// Draws uniformly between -amplitude and amplitude. The seed fixes the sequence: equal arguments
// repeat the same samples, so a test that needs differing stretches must pass differing seeds.
inline std::vector<float> noise(double rate, float amplitude, double seconds, unsigned seed = 7) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> uniform(-amplitude, amplitude);
    std::vector<float> samples(std::size_t(std::llround(rate * seconds)));
    for (float& s : samples) s = uniform(generator);
    return samples;
}

// Joins the parts in order with nothing between them, so a part's offset is the sum of the lengths
// before it.
inline std::vector<float> concat(std::initializer_list<std::vector<float>> parts) {
    std::vector<float> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Writes the channels as a 16-bit WAV at the rate through the studio's writer.
inline void writeWav(const QString& path, const std::vector<std::vector<float>>& channels, double rate = 48000) {
    AudioFileWriter writer(path, AudioFiles::wavSettings().withSampleRate(rate).withChannels(int(channels.size())));
    writer.write(AudioBuffer{rate, channels});
    writer.commit();
}

inline void writeWav(const QString& path, const std::vector<float>& mono, double rate = 48000) {
    writeWav(path, std::vector<std::vector<float>>{mono}, rate);
}

// Reads from the start to the end in one buffer. The result is dereferenced directly, so the file
// must hold audio.
inline AudioBuffer readAll(const QString& path) {
    AudioFileReader reader(path);
    return *reader.readRest();
}

// Takes the first channel only; for a stereo file the others are left out.
inline std::vector<float> readMono(const QString& path) { return readAll(path).channels.front(); }

// A file that cannot be opened gives an empty array, the same as an empty file.
inline QByteArray bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces earlier content. The file is closed on return, so the code under test can open it
// straight away.
inline void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
}

// A plain 44-byte-header mono 16-bit WAV built by hand, independent of the code under test.
inline QByteArray pcm16Wav(const std::vector<std::int16_t>& samples, std::uint32_t rate = 48000) {
    QByteArray out;
    // Both helpers append the value's bytes in host order, which is the order WAV expects on a
    // little-endian machine.
    const auto u32 = [&](std::uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](std::uint16_t v) { out.append(reinterpret_cast<const char*>(&v), 2); };
    const auto dataBytes = std::uint32_t(samples.size() * 2);
    out.append("RIFF");
    // The RIFF size leaves out its own 8 bytes: 44 - 8 = 36 plus the samples.
    u32(36 + dataBytes);
    out.append("WAVEfmt ");
    // The format chunk is 16 bytes long: format 1 (PCM), one channel, sample rate, bytes per
    // second, bytes per sample frame, bits per sample.
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out.append("data");
    u32(dataBytes);
    // Without samples the length is 0 and nothing is added, which leaves a valid header that
    // announces no audio.
    out.append(reinterpret_cast<const char*>(samples.data()), qsizetype(dataBytes));
    return out;
}

// The frequency of a steady tone, from its zero crossings.
inline double frequency(const std::vector<float>& samples, double rate) {
    std::size_t crossings = 0;
    std::size_t first = 0, last = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        // Zero counts as positive, so a wave that touches exactly 0 on its way up is one crossing,
        // not two.
        if ((samples[i - 1] < 0) != (samples[i] < 0)) {
            if (crossings++ == 0) first = i;
            last = i;
        }
    }
    // Crossings lie half a period apart, so n of them span (n - 1) / 2 periods. At 48000 Hz,
    // crossings at 10, 60 and 110 make one period in 100 samples, or 480 Hz. Measuring from the
    // first to the last keeps partial periods at the ends out; fewer than two give 0.
    return crossings < 2 ? 0 : double(crossings - 1) / 2 / (double(last - first) / rate);
}

// The largest absolute value, so a negative swing counts like a positive one; no samples give 0.
inline float peak(const std::vector<float>& samples) {
    float p = 0;
    for (float s : samples) p = std::max(p, std::fabs(s));
    return p;
}

}  // namespace TestSignals
