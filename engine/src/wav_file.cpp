/*
 * Reads 16-bit PCM WAV files into mono floats and writes mono floats back as such a file. Reading
 * walks the chunks in file order, keeps the fields of the format chunk and returns at the first
 * data chunk, so the format chunk has to come first. Writing builds the whole file in memory and
 * hands the bytes over in one call. Multi-byte numbers are put together and taken apart byte by
 * byte, which makes both directions independent of the machine's byte order.
 */
#include "wav_file.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "lm/common_log.h"
#include "tensor/log.h"
#include "tensor/regular_file.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t u32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

struct Format {
    int code = 0;
    int channels = 0;
    uint32_t rate = 0;
    int bits = 0;
};

constexpr uint32_t kMaxSampleRate = 1000000;

bool read_exact(std::FILE* f, void* dst, size_t n) { return std::fread(dst, 1, n, f) == n; }

// Measures by seeking to the end and then returns to the old position, so the caller can go on
// reading. It gives -1 when the position or the end cannot be found, which is less than any valid
// chunk size.
int64_t bytes_left(std::FILE* f) {
    const off_t here = ftello(f);
    if (here < 0 || fseeko(f, 0, SEEK_END) != 0) return -1;
    const off_t end = ftello(f);
    fseeko(f, here, SEEK_SET);
    return int64_t(end - here);
}

bool read_format(std::FILE* f, int32_t size, Format& fmt) {
    uint8_t b[16];
    // A shorter chunk would take its missing fields from the next chunk's bytes.
    if (size < int32_t(sizeof b) || !read_exact(f, b, sizeof b)) return false;
    fmt.code = u16(b);
    // Read as signed, so a count of 32768 or more turns negative and is refused with the zero
    // count later.
    fmt.channels = int16_t(u16(b + 2));
    fmt.rate = u32(b + 4);
    fmt.bits = u16(b + 14);
    // Skips the rest of a longer chunk and the pad byte that follows an odd size. Size 18 skips 2
    // bytes, and size 17 skips 1 + 1.
    return size <= 16 || fseeko(f, size - 16 + (size & 1), SEEK_CUR) == 0;
}

std::vector<float> to_mono(const std::vector<int16_t>& pcm, int channels) {
    // The division drops an incomplete last frame: 5 samples in 2 channels give 2 frames.
    std::vector<float> out(pcm.size() / size_t(channels));
    for (size_t i = 0; i < out.size(); ++i) {
        float sum = 0.0f;
        // A stereo frame of 16384 and -8192 adds 0.5 and -0.25, and the mean is 0.125.
        for (int c = 0; c < channels; ++c) sum += float(pcm[i * size_t(channels) + size_t(c)]) * (1.0f / 32768.0f);
        out[i] = sum / float(channels);
    }
    return out;
}

std::vector<float> unsupported(const std::string& path, int code, int64_t size) {
    lm::log_err("Unsupported WAV format: %s (fmt=%d, data=%d)\n", tensor::escape_log_value(path).c_str(), code, int(size));
    return {};
}

// Opened without blocking and checked before any read, so a FIFO or device is refused, not waited on.
File open_regular(const std::string& path) {
    std::string reason;
    File file(tensor::fopen_regular_file(path.c_str(), &reason));
    if (!file) {
        lm::log_err("%s: %s\n", reason == "not a regular file" ? "Not a regular file" : "Cannot open",
                    tensor::escape_log_value(path).c_str());
    }
    return file;
}

}  // namespace

std::vector<float> load_wav_mono(const std::string& path, int& sample_rate) {
    const File file = open_regular(path);
    if (!file) return {};
    uint8_t header[12];
    if (!read_exact(file.get(), header, sizeof header) || std::memcmp(header, "RIFF", 4) != 0 ||
        std::memcmp(header + 8, "WAVE", 4) != 0) {
        lm::log_err("Not a valid WAV file: %s\n", tensor::escape_log_value(path).c_str());
        return {};
    }
    Format fmt;
    uint8_t chunk[8];
    while (read_exact(file.get(), chunk, sizeof chunk)) {
        const int32_t size = int32_t(u32(chunk + 4));
        // A size of 2 GiB or more is negative as a signed number; it is refused before any seek
        // could go backwards.
        if (size < 0) return unsupported(path, fmt.code, size);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (!read_format(file.get(), size, fmt)) break;
            continue;
        }
        if (std::memcmp(chunk, "data", 4) == 0) {
            // Only what the file really holds is read, so a size claim never drives an allocation;
            // at least one whole frame, so a result is never empty without a line.
            if (fmt.code != 1 || size <= 0 || fmt.bits != 16 || fmt.channels <= 0 ||
                size > bytes_left(file.get()) || size < 2 * fmt.channels) {
                return unsupported(path, fmt.code, size);
            }
            // Checked before the conversion to int below, which could not hold every 32-bit rate.
            if (fmt.rate < 1 || fmt.rate > kMaxSampleRate) {
                lm::log_err("Unsupported WAV sample rate: %s (%u Hz)\n", tensor::escape_log_value(path).c_str(), fmt.rate);
                return {};
            }
            // An odd last byte is left out, so 2 * i + 1 stays inside raw.
            std::vector<int16_t> pcm(size_t(size) / 2, 0);
            std::vector<uint8_t> raw(static_cast<size_t>(size));
            read_exact(file.get(), raw.data(), raw.size());
            for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(u16(raw.data() + 2 * i));
            sample_rate = int(fmt.rate);
            return to_mono(pcm, fmt.channels);
        }
        // Chunks start at even offsets, so an odd size is followed by one pad byte that its size
        // does not count.
        if (fseeko(file.get(), off_t(size) + (size & 1), SEEK_CUR) != 0) break;
    }
    // Reached when the chunks end without a data chunk, or when a format chunk or a seek fails.
    return unsupported(path, fmt.code, 0);
}

namespace {

void put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t>& b, uint32_t v) {
    put16(b, uint16_t(v));
    put16(b, uint16_t(v >> 16));
}

std::vector<uint8_t> encode(const std::vector<float>& samples, int sample_rate) {
    const uint32_t data_bytes = uint32_t(samples.size() * 2);
    std::vector<uint8_t> b;
    b.reserve(44 + data_bytes);
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own 8-byte start, hence 44 - 8 = 36 plus the data. Three
    // samples give 6 data bytes and a size of 42.
    put32(b, data_bytes + 36);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(b, 16);
    put16(b, 1);
    put16(b, 1);
    put32(b, uint32_t(sample_rate));
    put32(b, uint32_t(sample_rate) * 2);
    put16(b, 2);
    put16(b, 16);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put32(b, data_bytes);
    for (float x : samples) {
        // NaN is tested first because fmax ignores it and would return -1, a full-scale sample
        // instead of silence.
        const float limited = std::isnan(x) ? 0.0f : std::fmin(1.0f, std::fmax(-1.0f, x));
        // The conversion drops the fraction, so 0.5 gives 16383. The lowest value is -32767, not
        // -32768.
        put16(b, uint16_t(int16_t(limited * 32767.0f)));
    }
    return b;
}

}  // namespace

FileWriteResult write_wav_mono(const std::string& path, const std::vector<float>& samples, int sample_rate) {
    return write_output_file(path, encode(samples, sample_rate));
}
