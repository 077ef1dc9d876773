/*
 * Encodes a 48 kHz mono recording as MP3 through LAME. Blocks of samples are read, encoded and
 * appended to a DestinationFile; then the encoder is flushed, the tag frame at the front is filled
 * in and the result is committed. The tag depends on totals known only after the flush, so that
 * order must stay. An exception before the commit leaves the target as it was.
 */
#include <lame/lame.h>

#include <algorithm>
#include <memory>

#include "audio/audio_file_reader.h"
#include "audio/audio_files.h"
#include "audio/destination_file.h"
#include "model/voice_error.h"

namespace AudioFiles {

namespace {

constexpr double kRate = 48000;
constexpr int kBitRate = 192;
constexpr int kQuality = 2;
constexpr std::size_t kReadBlock = 8192;
// Must hold the encoder's worst case for one block, 1.25 bytes per sample plus 7200: for 8192
// samples that is 17440.
constexpr int kOutputBytes = 20000;

struct EncoderCloser {
    void operator()(lame_global_flags* encoder) const { lame_close(encoder); }
};
using Encoder = std::unique_ptr<lame_global_flags, EncoderCloser>;

Encoder configuredEncoder() {
    Encoder encoder(lame_init());
    if (!encoder) throw VoiceError("Could not initialize the MP3 encoder.");
    // The parameters must be set before lame_init_params, which derives the encoder's internal
    // settings from them.
    if (lame_set_in_samplerate(encoder.get(), int(kRate)) != 0 || lame_set_num_channels(encoder.get(), 1) != 0 ||
        lame_set_brate(encoder.get(), kBitRate) != 0 || lame_set_quality(encoder.get(), kQuality) != 0 ||
        lame_init_params(encoder.get()) < 0)
        throw VoiceError("Could not configure MP3 encoding.");
    return encoder;
}

void appendEncoded(DestinationFile& destination, const std::vector<unsigned char>& bytes, int count) {
    destination.append(reinterpret_cast<const char*>(bytes.data()), std::size_t(std::min(count, kOutputBytes)));
}

// The encoder opens the file with an empty frame for its info tag; filled in, it tells players the exact length
// and the encoder's delay and padding. Nothing precedes it, as no ID3 tag is written.
void writeInfoTag(DestinationFile& destination, const lame_global_flags* encoder, std::vector<unsigned char>& bytes) {
    const std::size_t size = lame_get_lametag_frame(encoder, bytes.data(), bytes.size());
    // Zero means there is no tag, and a size above the buffer's is the room LAME would need, with
    // nothing usable written.
    if (size > 0 && size <= bytes.size()) destination.overwrite(0, reinterpret_cast<const char*>(bytes.data()), size);
}

}  // namespace

void mp3(const QString& from, const QString& to) {
    AudioFileReader source(from);
    // Nothing here resamples or mixes, and the encoder is configured for exactly this rate and one
    // channel.
    if (source.sampleRate() != kRate || source.channelCount() != 1)
        throw VoiceError("Could not initialize the MP3 encoder.");
    const Encoder encoder = configuredEncoder();
    auto block = AudioBuffer::make(kRate, 1, kReadBlock);
    if (!block) throw VoiceError("Could not allocate MP3 buffer.");

    DestinationFile destination(to);
    std::vector<unsigned char> encoded(kOutputBytes, 0);
    while (source.position() < source.length()) {
        source.read(*block, kReadBlock);
        // A mono encoder reads only the first of the two channel arguments.
        const float* samples = block->channels.front().data();
        // The count comes from the block and not from kReadBlock, as the last read may be shorter:
        // 48000 frames leave 7040 after five full blocks.
        const int n = lame_encode_buffer_ieee_float(encoder.get(), samples, samples, int(block->frameLength()),
                                                    encoded.data(), kOutputBytes);
        if (n < 0) throw VoiceError(QString("MP3 encoding failed (%1).").arg(n));
        appendEncoded(destination, encoded, n);
    }
    // The encoder holds samples back between calls, so without the flush the end of the recording
    // would be missing.
    const int n = lame_encode_flush(encoder.get(), encoded.data(), kOutputBytes);
    if (n < 0) throw VoiceError("Could not finish MP3 encoding.");
    appendEncoded(destination, encoded, n);
    writeInfoTag(destination, encoder.get(), encoded);
    destination.commit();
}

}  // namespace AudioFiles
