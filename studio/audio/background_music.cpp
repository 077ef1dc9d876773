/*
 * Lays music under a voice recording and writes the sum at the voice's length. The music is
 * brought to the voice's rate and one channel, then repeated as needed. Blocks of 240 voice frames
 * are judged as speech or not, which sets the level towards which the music's gain glides. The
 * writer demands its own rate of the buffer, so the voice has to be at 48 kHz.
 */
#include <algorithm>
#include <cmath>

#include "audio/audio_file_reader.h"
#include "audio/audio_file_writer.h"
#include "audio/audio_files.h"
#include "audio/resampling.h"
#include "model/voice_error.h"

namespace AudioFiles {

namespace {

constexpr std::size_t kActivityBlock = 240;
constexpr float kActivityRms = 0.008f;
constexpr float kActiveSmoothing = 0.08f;
constexpr float kIdleSmoothing = 0.02f;
constexpr float kLimiterThreshold = 0.95f;
constexpr float kLimiterDrive = 0.98f;
// Music decoded beyond the voice's end, so the rate converter's last samples are not cut short.
constexpr double kMusicMargin = 0.1;

// frames must not be 0; the caller's blocks hold at least one. The threshold of 0.008 lies about
// 42 dB below full scale.
bool speaks(const float* voice, std::size_t frames) {
    float sum = 0;
    for (std::size_t i = 0; i < frames; ++i) sum += voice[i] * voice[i];
    return std::sqrt(sum / float(frames)) > kActivityRms;
}

// The music at the voice's rate and in one channel.
std::vector<float> musicForMix(AudioFileReader& music, double voiceRate) {
    std::optional<AudioBuffer> decoded;
    if (music.length() > 0) decoded = music.readRest();
    if (!decoded || decoded->frameLength() == 0) throw VoiceError("Cannot allocate BGM buffer.");
    auto converted = Resampling::convertRate(Resampling::mixToMono(*decoded), music.sampleRate(), voiceRate);
    if (!converted) throw VoiceError("Cannot convert BGM format.");
    // Anything the converter gives beyond the computed length would stretch each loop: 44,100
    // frames at 44.1 kHz may become at most 48,000 at 48 kHz. The minimum of 1 keeps a very short
    // track from being cut to nothing.
    const auto capacity = std::max<std::size_t>(std::size_t(double(music.length()) * voiceRate / music.sampleRate()), 1);
    if (converted->size() > capacity) converted->resize(capacity);
    if (converted->empty()) throw VoiceError("BGM conversion failed.");
    return std::move(*converted);
}

}  // namespace

void mixWithBGM(const QString& voiceURL, const QString& bgmURL, const QString& outputURL, float duckingDB,
                float bgmBaseVolume) {
    AudioFileReader voiceFile(voiceURL);
    // Only as much music as the voice lasts is decoded: a long track under a short take stays on disk.
    AudioFileReader musicFile(bgmURL, double(voiceFile.length()) / voiceFile.sampleRate() + kMusicMargin);
    std::optional<AudioBuffer> voiceBuffer;
    if (voiceFile.length() > 0) voiceBuffer = voiceFile.readRest();
    if (!voiceBuffer || voiceBuffer->frameLength() == 0) throw VoiceError("Voice audio is empty.");
    const auto& voice = voiceBuffer->channels.front();
    const std::size_t n = voice.size();

    const std::vector<float> music = musicForMix(musicFile, voiceFile.sampleRate());
    const std::size_t m = music.size();
    auto mixed = AudioBuffer::make(voiceFile.sampleRate(), 1, n);
    if (!mixed) throw VoiceError("Cannot allocate mix buffer.");
    auto& out = mixed->channels.front();

    // With the defaults, -12 dB is a factor of about 0.25, so the music falls from 0.2 to about
    // 0.05.
    const float duck = float(std::pow(10.0, double(duckingDB) / 20)) * bgmBaseVolume;
    float gain = bgmBaseVolume;
    for (std::size_t start = 0; start < n; start += kActivityBlock) {
        const std::size_t frames = std::min(kActivityBlock, n - start);
        const bool active = speaks(voice.data() + start, frames);
        const float target = active ? duck : bgmBaseVolume;
        const float smoothing = active ? kActiveSmoothing : kIdleSmoothing;
        for (std::size_t i = start; i < start + frames; ++i) {
            // Each sample covers 8 % of the remaining distance during speech and 2 % otherwise, so
            // the level does not jump between blocks; with the defaults the first ducked sample
            // goes from 0.2 to about 0.188.
            gain += (target - gain) * smoothing;
            // The index wraps: with 192,000 music frames, voice frame 400,000 takes music frame
            // 16,000. m cannot be 0, since musicForMix() throws on an empty result.
            float s = voice[i] + music[i % m] * gain;
            // Not continuous at the threshold: a sum just above 0.95 drops to about 0.73.
            if (std::fabs(s) > kLimiterThreshold) s = std::tanh(kLimiterDrive * s);
            out[i] = s;
        }
    }

    AudioFileWriter destination(outputURL, wavSettings());
    destination.write(*mixed);
    destination.commit();
}

}  // namespace AudioFiles
