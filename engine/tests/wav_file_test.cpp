/*
 * Tests load_wav_mono and write_wav_mono against real files, checking samples, rate, exact error
 * text and what is left on disk. For reading, WavBytes assembles a well-formed or deliberately
 * wrong file in memory, save puts it in the fixture folder, and load runs the reader while
 * capturing what it prints to stderr. The write tests look at the resulting bytes, status, errno
 * value, permissions and folder contents. Some of them change process-wide state such as the
 * umask, the file size limit and a signal handler, and must put it back before other code depends
 * on it.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "non_regular_files.h"
#include "test_models/fixture_files.h"
#include "wav_file.h"

namespace {

// GoogleTest takes ownership of the environment, so it must not be deleted here. Initialising a
// namespace-scope variable registers it before the tests run.
const ::testing::Environment* const cleanup = ::testing::AddGlobalTestEnvironment(new test_models::FixtureCleanup);

// Builds WAV bytes chunk by chunk.
struct WavBytes {
    // The RIFF size at offset 4 stays 0 in these files, and the reading tests still expect
    // success, so the reader must not depend on that field.
    std::vector<uint8_t> b{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};

    // Appends the low byte first, as WAV requires: 16000 (0x3E80) becomes 80 3E. u32 builds on
    // this by sending its low half first.
    WavBytes& u16(uint16_t v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
        return *this;
    }
    WavBytes& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
    // Copies exactly four bytes without looking for a terminator, so s must hold at least four
    // characters; the space in "fmt " counts.
    WavBytes& id(const char* s) {
        b.insert(b.end(), s, s + 4);
        return *this;
    }
    // The byte rate and block size assume 16-bit samples whatever bits says. A size above 16
    // appends zero bytes, while a smaller one changes only the stated size: all 16 bytes of fields
    // are still written.
    WavBytes& fmt(uint16_t code, uint16_t channels, uint32_t rate, uint16_t bits, uint32_t size = 16) {
        id("fmt ").u32(size).u16(code).u16(channels).u32(rate).u32(rate * channels * 2).u16(uint16_t(channels * 2)).u16(bits);
        for (uint32_t i = 16; i < size; ++i) b.push_back(0);
        return *this;
    }
    // A claimed size of 0 or more replaces the true byte count in the header without changing the
    // samples written, which is how the tests make a chunk lie about its length. No pad byte is
    // added.
    WavBytes& data(const std::vector<int16_t>& samples, int64_t claimed = -1) {
        id("data").u32(uint32_t(claimed >= 0 ? claimed : int64_t(samples.size() * 2)));
        for (int16_t s : samples) u16(uint16_t(s));
        return *this;
    }
    // The temporary stream is destroyed at the end of its statement, which flushes and closes the
    // file before the path is handed to a reader.
    std::string save(const std::string& name) const {
        const std::string path = (test_models::fixture_dir() / name).string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
        return path;
    }
};

// Replaces log with just the stderr output of this one call. GoogleTest allows one stderr capture
// at a time, so calls must not be nested inside another capture.
std::vector<float> load(const std::string& path, int& rate, std::string& log) {
    ::testing::internal::CaptureStderr();
    std::vector<float> s = load_wav_mono(path, rate);
    log = ::testing::internal::GetCapturedStderr();
    return s;
}

TEST(WavFile, ReadsMonoStereoAndSkipsOtherChunks) {
    int rate = 0;
    std::string log;
    const std::string mono = WavBytes().fmt(1, 1, 16000, 16).data({16384}).save("mono.wav");
    EXPECT_EQ(load(mono, rate, log), std::vector<float>{0.5f});
    EXPECT_EQ(rate, 16000);

    WavBytes stereo;
    // The fmt size of 22 leaves six extra bytes to skip. LIST states 3 bytes but occupies 4, so a
    // reader that ignored padding would look for the next chunk id one byte early.
    stereo.fmt(1, 2, 44100, 16, 22).id("LIST").u32(3).u16(0).u16(0);  // odd chunk with its pad byte
    // Each frame is averaged: (1000 + 3000) / 2 = 2000. The second frame sums to -65536, which
    // would overflow a 16-bit total.
    stereo.data({1000, 3000, -32768, -32768});
    EXPECT_EQ(load(stereo.save("stereo.wav"), rate, log),
              (std::vector<float>{2000.0f / 32768.0f, -1.0f}));
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(log, "");
}

TEST(WavFile, MalformedFilesAreRefusedWithTheirLine) {
    struct Case {
        const char* name;
        WavBytes bytes;
        const char* what;
        std::string detail;
    };
    const char* const unsupported = "Unsupported WAV format";
    const char* const bad_rate = "Unsupported WAV sample rate";
    WavBytes odd_byte;
    odd_byte.fmt(1, 1, 16000, 16).data({}, 1).b.push_back(7);
    std::vector<Case> cases;
    cases.push_back({"extensible", WavBytes().fmt(65534, 1, 16000, 16).data({1, 2}), unsupported, "fmt=65534, data=4"});
    cases.push_back({"ends after fmt", WavBytes().fmt(1, 1, 16000, 16), unsupported, "fmt=1, data=0"});
    // The expected fmt=0 and data=0 show that a fmt chunk stating under 16 bytes is refused before
    // its fields are taken and before the data chunk is reached.
    cases.push_back({"fmt shorter than its fields", WavBytes().fmt(1, 1, 16000, 16, 14).data({1}), unsupported,
                     "fmt=0, data=0"});
    cases.push_back({"data before fmt", WavBytes().data({1}).fmt(1, 1, 16000, 16), unsupported, "fmt=0, data=2"});
    cases.push_back({"8-bit", WavBytes().fmt(1, 1, 16000, 8).data({1}), unsupported, "fmt=1, data=2"});
    cases.push_back({"24-bit", WavBytes().fmt(1, 1, 16000, 24).data({1, 2, 3}), unsupported, "fmt=1, data=6"});
    cases.push_back({"no channels", WavBytes().fmt(1, 0, 16000, 16).data({1}), unsupported, "fmt=1, data=2"});
    // 0xffff is -1 when held as a signed 16-bit value.
    cases.push_back({"negative channels", WavBytes().fmt(1, 0xffff, 16000, 16).data({1}),
                     unsupported, "fmt=1, data=2"});
    cases.push_back({"empty data", WavBytes().fmt(1, 1, 16000, 16).data({}), unsupported, "fmt=1, data=0"});
    // Four samples fill 8 bytes, but the header promises 12, or three whole stereo frames, so only
    // the comparison with the file's real length can catch this.
    cases.push_back({"data beyond file", WavBytes().fmt(1, 2, 16000, 16).data({1, 2, 3, 4}, 12),
                     unsupported, "fmt=1, data=12"});
    cases.push_back({"huge data", WavBytes().fmt(1, 1, 16000, 16).data({1}, 0x7ffffff0),
                     unsupported, "fmt=1, data=2147483632"});
    // As a signed 32-bit number 0xfffffff0 is -16. The message reports it under data although the
    // chunk is LIST; following it would move the reader backwards.
    cases.push_back({"negative chunk", WavBytes().fmt(1, 1, 16000, 16).id("LIST").u32(0xfffffff0),
                     unsupported, "fmt=1, data=-16"});
    // Too little data for one frame would otherwise give an empty result with no line.
    cases.push_back({"32767 channels", WavBytes().fmt(1, 32767, 16000, 16).data({1, 2}), unsupported, "fmt=1, data=4"});
    // One stereo frame needs 4 bytes and only 2 are present.
    cases.push_back({"half a frame", WavBytes().fmt(1, 2, 16000, 16).data({1}), unsupported, "fmt=1, data=2"});
    cases.push_back({"one odd byte", odd_byte, unsupported, "fmt=1, data=1"});
    cases.push_back({"rate 0", WavBytes().fmt(1, 1, 0, 16).data({1}), bad_rate, "0 Hz"});
    cases.push_back({"rate above 1 MHz", WavBytes().fmt(1, 1, 1000001, 16).data({1}), bad_rate, "1000001 Hz"});
    cases.push_back({"rate of all ones", WavBytes().fmt(1, 1, 0xffffffff, 16).data({1}), bad_rate, "4294967295 Hz"});
    for (Case& c : cases) {
        // 7 is a marker: a refused file must leave the caller's rate untouched.
        int rate = 7;
        std::string log;
        const std::string path = c.bytes.save(std::string(c.name) + ".wav");
        EXPECT_TRUE(load(path, rate, log).empty()) << c.name;
        // Comparing the whole log also proves that exactly one line was printed.
        EXPECT_EQ(log, std::string(c.what) + ": " + path + " (" + c.detail + ")\n") << c.name;
        EXPECT_EQ(rate, 7) << c.name;
    }
    int rate = 0;
    std::string log;
    WavBytes not_wave;
    not_wave.b[8] = 'X';
    const std::string bad = not_wave.save("not-wave.wav");
    EXPECT_TRUE(load(bad, rate, log).empty());
    EXPECT_EQ(log, "Not a valid WAV file: " + bad + "\n");
    EXPECT_TRUE(load("/nonexistent.wav", rate, log).empty());
    EXPECT_EQ(log, "Cannot open: /nonexistent.wav\n");
}

TEST(WavFile, OnlyRegularFilesAreRead) {
    const std::string folder = (test_models::fixture_dir() / "folder.wav").string();
    std::filesystem::create_directories(folder);
    // /dev/zero never reaches an end, so it has to be refused by file type rather than by reading
    // its content.
    for (const std::string& path : {folder, std::string("/dev/zero")}) {
        int rate = 7;
        std::string log;
        EXPECT_TRUE(load(path, rate, log).empty()) << path;
        EXPECT_EQ(log, "Not a regular file: " + path + "\n");
    }
}

TEST(WavFile, RatesFromOneHertzToOneMegahertzAreRead) {
    for (const uint32_t r : {1u, 8000u, 1000000u}) {
        int rate = 0;
        std::string log;
        EXPECT_EQ(load(WavBytes().fmt(1, 1, r, 16).data({16384}).save("rate.wav"), rate, log).size(), 1u);
        EXPECT_EQ(rate, int(r));
    }
}

TEST(WavFile, TruncationSweepNeverCrashes) {
    WavBytes full;
    // The complete file is 72 bytes: 12 of header, 26 of fmt, 14 of junk with its pad byte, and 20
    // of data. Only the uncut length may yield samples; at 71 bytes the last sample is incomplete
    // and the result must be empty.
    full.fmt(1, 2, 16000, 16, 18).id("junk").u32(5).u32(0).u16(0).data({1, 2, 3, 4, 5, 6});
    for (size_t cut = 0; cut <= full.b.size(); ++cut) {
        WavBytes w;
        w.b.assign(full.b.begin(), full.b.begin() + std::ptrdiff_t(cut));
        int rate = 0;
        std::string log;
        const std::vector<float> s = load(w.save("cut.wav"), rate, log);
        EXPECT_TRUE(s.empty() == (cut < full.b.size())) << cut;
    }
}

TEST(WavFile, WritesTheHeaderAndLimitedSamples) {
    const std::string path = (test_models::fixture_dir() / "out.wav").string();
    // Values are limited to -1..1, scaled by 32767 and cut toward zero: 0.5 gives 16383.5 and is
    // stored as 16383, 1.5 gives 32767, and NAN is stored as 0.
    ASSERT_EQ(write_wav_mono(path, {1.5f, -1.5f, 0.5f, 0.99999f, NAN}, 48000).status, FileWriteStatus::OK);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
    // A 44-byte header plus five 2-byte samples. The RIFF size checked below is 46 because it
    // leaves out the first 8 bytes.
    ASSERT_EQ(b.size(), 54u);
    EXPECT_EQ(std::memcmp(b.data(), "RIFF", 4), 0);
    const auto s16 = [&](size_t off) { return int16_t(b[off] | (b[off + 1] << 8)); };
    const auto u32 = [&](size_t off) { return uint32_t(b[off] | b[off + 1] << 8 | b[off + 2] << 16 | b[off + 3] << 24); };
    EXPECT_EQ(u32(4), 46u);
    EXPECT_EQ(u32(24), 48000u);
    EXPECT_EQ(u32(28), 96000u);
    EXPECT_EQ(u32(40), 10u);
    EXPECT_EQ(s16(44), 32767);
    EXPECT_EQ(s16(46), -32767);
    EXPECT_EQ(s16(48), 16383);
    EXPECT_EQ(s16(50), 32766);
    EXPECT_EQ(s16(52), 0);
    int rate = 0;
    EXPECT_EQ(load_wav_mono(path, rate).size(), 5u);

    ASSERT_EQ(write_wav_mono(path, {}, 48000).status, FileWriteStatus::OK);
    EXPECT_EQ(std::filesystem::file_size(path), 44u);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // umask can be read only by setting it, so the old value is put back at once. The written file
    // must have ordinary creation permissions, for example 0644 under a mask of 022.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(WavFile, FailedWritesLeaveNothingBehind) {
    const FileWriteResult missing = write_wav_mono("/nonexistent-dir/out.wav", {0.1f}, 48000);
    EXPECT_EQ(missing.status, FileWriteStatus::CANNOT_CREATE);
    EXPECT_EQ(missing.error, ENOENT);
    const std::string parent = (test_models::fixture_dir() / "blocked").string();
    // Creating a folder inside out.wav makes the target itself a non-empty directory, which a file
    // cannot replace.
    std::filesystem::create_directories(parent + "/out.wav/inside");
    const FileWriteResult folder = write_wav_mono(parent + "/out.wav", {0.1f}, 48000);
    EXPECT_EQ(folder.status, FileWriteStatus::CANNOT_CREATE);
    EXPECT_EQ(folder.error, EISDIR);
    // A write that fails part-way (at the file size limit) keeps the old file and leaves no temporary.
    const std::string kept = parent + "/kept.wav";
    std::ofstream(kept) << "old";
    rlimit usual{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &usual), 0);
    // One sample needs 46 bytes, so a 40-byte limit stops the write part-way. Only the soft limit
    // is lowered, since an unprivileged process could not raise the hard one again.
    const rlimit small{40, usual.rlim_max};
    // By default SIGXFSZ ends the process; ignoring it makes the write fail with EFBIG instead.
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const FileWriteResult cut = write_wav_mono(kept, {0.1f}, 48000);
    setrlimit(RLIMIT_FSIZE, &usual);
    std::signal(SIGXFSZ, handler);
    EXPECT_EQ(cut.status, FileWriteStatus::WRITE_FAILED);
    EXPECT_EQ(cut.error, EFBIG);
    EXPECT_EQ(slurp(kept), "old");
    // The two entries are the out.wav folder and kept.wav; a leftover temporary would make three.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(parent), {}), 2);
    const std::string dir = (test_models::fixture_dir() / "readonly").string();
    std::filesystem::create_directories(dir);
    chmod(dir.c_str(), 0500);
    // Root bypasses the folder's permission bits, so the refusal can be expected only for other
    // users.
    if (geteuid() != 0) {
        EXPECT_EQ(write_wav_mono(dir + "/out.wav", {0.1f}, 48000).status, FileWriteStatus::CANNOT_CREATE);
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    chmod(dir.c_str(), 0700);
}

TEST(WavFile, SymbolicLinksAreFollowedAndKept) {
    namespace fs = std::filesystem;
    const fs::path dir = test_models::fixture_dir() / "links";
    fs::create_directories(dir / "sub");
    std::ofstream(dir / "real.wav") << "old";
    // A relative target is resolved from the link's own folder, so this one means real.wav in dir.
    // Writing through far.wav therefore has to follow two links and resolve the second from sub.
    fs::create_symlink("../real.wav", dir / "sub" / "near.wav");
    fs::create_symlink(dir / "sub" / "near.wav", dir / "far.wav");
    fs::create_symlink("made.wav", dir / "dangling.wav");
    fs::create_symlink("loop-b.wav", dir / "loop-a.wav");
    fs::create_symlink("loop-a.wav", dir / "loop-b.wav");
    EXPECT_EQ(write_wav_mono((dir / "far.wav").string(), {0.5f}, 48000).status, FileWriteStatus::OK);
    EXPECT_EQ(fs::file_size(dir / "real.wav"), 46u);
    EXPECT_EQ(write_wav_mono((dir / "dangling.wav").string(), {0.5f}, 48000).status, FileWriteStatus::OK);
    EXPECT_EQ(fs::file_size(dir / "made.wav"), 46u);
    const FileWriteResult loop = write_wav_mono((dir / "loop-a.wav").string(), {0.5f}, 48000);
    EXPECT_EQ(loop.status, FileWriteStatus::CANNOT_CREATE);
    EXPECT_EQ(loop.error, ELOOP);
    for (const char* link : {"far.wav", "sub/near.wav", "dangling.wav", "loop-a.wav", "loop-b.wav"}) {
        EXPECT_TRUE(fs::is_symlink(dir / link)) << link;
    }
    // Seven entries: real.wav, made.wav, sub and four links. A stray temporary or a link target
    // created in the wrong folder would change one of the two counts.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 7);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "sub"), {}), 1);
}

TEST(WavFile, DevicesAreWrittenInPlace) {
    const std::string null_device = non_regular_files::device_copy("null", 3);
    const std::string full_device = non_regular_files::device_copy("full", 7);
    if (null_device.empty() || full_device.empty()) GTEST_SKIP() << "no usable device node can be made here";
    EXPECT_EQ(write_wav_mono(null_device, {0.5f}, 48000).status, FileWriteStatus::OK);
    const FileWriteResult full = write_wav_mono(full_device, {0.5f}, 48000);
    EXPECT_EQ(full.status, FileWriteStatus::WRITE_FAILED);
    EXPECT_EQ(full.error, ENOSPC);
    for (const std::string& device : {null_device, full_device}) {
        struct stat st;
        // lstat examines the path itself without following links, so a device node that had been
        // replaced by a regular file would fail the check.
        ASSERT_EQ(lstat(device.c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << device;
    }
}

}  // namespace
