/*
 * Runs the built command-line program as a child process and judges it by exit status, captured
 * output and the WAV files it leaves. Helpers make the models, recordings and damaged headers; a
 * runner quotes the arguments, starts the program through the shell and reads back both streams.
 * The tests cover the generation modes, seeds, refusals of bad input, escaping of user values in
 * the log, and runs under tight memory limits. All runs share one fixture folder and the same two
 * capture files, so they have to follow one another.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "non_regular_files.h"
#include "test_models/fixture_files.h"
#include "test_models/writerless_fifo.h"
#include "wav_file.h"

namespace {

namespace fs = std::filesystem;

// Registered while the program's statics are set up, so the environment is known before the first
// test starts.
const ::testing::Environment* const cleanup = ::testing::AddGlobalTestEnvironment(new test_models::FixtureCleanup);

struct ProgramRun {
    // Stays -1 when the shell did not exit normally, which no expected status equals.
    int status = -1;
    std::string out;
    std::string err;
};

// Reads in binary so that WAV files can be compared byte for byte. A file that cannot be opened
// gives an empty string.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Inside single quotes the shell expands nothing, so line feeds and backslashes arrive unchanged.
// A single quote cannot be escaped there, so it closes the string, adds an escaped quote and opens
// it again: it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs the built program with args after the shell commands in `setup`; stdout and stderr are
// captured apart. A run that hangs is stopped and fails with status 124.
ProgramRun tonewright(const std::vector<std::string>& args, const std::string& setup = "") {
    const fs::path dir = test_models::fixture_dir();
    // The setup text runs in the same shell as the program, so a ulimit given there is inherited
    // by it.
    std::string cmd = setup + "timeout -k 5 120 " + quote(TONEWRIGHT_PATH);
    for (const std::string& a : args) cmd += " " + quote(a);
    // Each run overwrites these two files, so their contents must be read into the result before
    // the next run starts.
    cmd += " > " + quote((dir / "stdout.txt").string()) + " 2> " + quote((dir / "stderr.txt").string());
    ProgramRun r;
    const int raw = std::system(cmd.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = slurp(dir / "stdout.txt");
    r.err = slurp(dir / "stderr.txt");
    return r;
}

std::string base() { return test_models::model_path("tiny"); }
std::string acoustic() { return test_models::acoustic_model_path("tiny"); }

std::string output(const std::string& name) { return (test_models::fixture_dir() / name).string(); }

// A short 16 kHz recording of a tone.
std::string recording() {
    const std::string path = output("voice.wav");
    // The file is written once and then shared by later calls. It holds 8000 samples at 16000 Hz,
    // which is the "0.50s, 16000 Hz" the log lines are checked for.
    if (!fs::exists(path)) {
        std::vector<float> s(16000 / 2);
        for (size_t i = 0; i < s.size(); ++i) s[i] = 0.3f * std::sin(float(i) * 0.05f);
        EXPECT_EQ(write_wav_mono(path, s, 16000).status, FileWriteStatus::OK);
    }
    return path;
}

// Two samples under a header with the given rate and a channel count patched in.
std::string recording_with_header(uint16_t channels, int rate) {
    // Channels and rate are part of the name, so recordings with different headers do not
    // overwrite each other.
    const std::string path = output("header-" + std::to_string(channels) + "-" + std::to_string(rate) + ".wav");
    EXPECT_EQ(write_wav_mono(path, {0.1f, 0.2f}, rate).status, FileWriteStatus::OK);
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    // In the 44-byte WAV header the channel count is a 16-bit little-endian number at offset 22,
    // so the low byte goes first: 32767 becomes FF 7F.
    f.seekp(22).put(char(channels & 0xff)).put(char(channels >> 8));
    return path;
}

// Adds few steps and timesteps to keep a run short, then the two model paths, base before
// acoustic. The caller's own options end up in front.
std::vector<std::string> fast(std::vector<std::string> args) {
    for (const char* a : {"--steps", "6", "--timesteps", "2", "--cpu"}) args.emplace_back(a);
    args.push_back(base());
    args.push_back(acoustic());
    return args;
}

// The beginnings of lines the studio recognises, in the order they must come.
void expect_in_order(const std::string& err, const std::vector<std::string>& starts) {
    size_t at = 0;
    for (const std::string& s : starts) {
        // The leading line feed ties the match to the beginning of a line, so the very first line
        // of the log can never match.
        const size_t found = err.find("\n" + s, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << s << "\n" << err;
        // Moves past the line feed just matched, so the next text has to begin a later line. A
        // failed assertion above leaves this helper but not the calling test.
        at = found + 1;
    }
}

// Runs plain, clone and continuation generation, each whole and streamed, and checks the log order
// as well as the file.
TEST(Tonewright, EveryModeWritesA48kHzMonoFile) {
    struct Mode {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> lines;
    };
    // The continuation mode also passes a reference path that is never created. The run must still
    // succeed, which shows that the reference is not read when a prompt is given.
    const std::vector<Mode> modes = {
        {"plain", {}, {"Generating..."}},
        {"plain-stream", {"--stream"}, {"Generating (streaming)..."}},
        {"clone", {"-r", recording()}, {"Loading reference WAV: ", "  Reference: 0.50s, 16000 Hz"}},
        {"clone-stream", {"-r", recording(), "--stream"}, {"Loading reference WAV: ", "Generating (clone streaming)..."}},
        {"continuation", {"--prompt-wav", recording(), "--prompt-text", "ab", "-r", "/ignored.wav"},
         {"Loading prompt WAV: ", "  Prompt text: \"ab\"", "  Prompt: 0.50s, 16000 Hz"}},
        {"continuation-stream", {"--prompt-wav", recording(), "--prompt-text", "ab", "--stream"},
         {"Loading prompt WAV: ", "Generating (continuation streaming)..."}},
    };
    for (const Mode& m : modes) {
        const std::string out = output(std::string(m.name) + ".wav");
        std::vector<std::string> args = {"-t", "hello", "-o", out};
        args.insert(args.end(), m.args.begin(), m.args.end());
        const ProgramRun r = tonewright(fast(args));
        ASSERT_EQ(r.status, 0) << m.name << "\n" << r.err;
        EXPECT_EQ(r.out, "") << m.name;
        std::vector<std::string> lines = {"VoxCPM2Runtime: initialized"};
        lines.insert(lines.end(), m.lines.begin(), m.lines.end());
        lines.emplace_back("VoxCPM2Runtime: built decode_front_half graph");
        // The mode's name decides whether chunk lines are expected, so a new streaming mode needs
        // "stream" in its name.
        if (std::string(m.name).find("stream") != std::string::npos) lines.emplace_back("  Chunk: ");
        for (const char* s : {"Audio:", "Elapsed:", "WAV saved: "}) lines.emplace_back(s);
        expect_in_order(r.err, lines);
        EXPECT_NE(r.err.find("create_tensor: loading tensor blk.1."), std::string::npos);
        int rate = 0;
        const std::vector<float> samples = load_wav_mono(out, rate);
        EXPECT_EQ(rate, 48000) << m.name;
        EXPECT_FALSE(samples.empty()) << m.name;
        // The length has to be a whole number of blocks of 7680 samples, each 0.16 s at 48000 Hz.
        EXPECT_EQ(samples.size() % 7680, 0u) << m.name;
    }
}

// Compares whole files, headers included: one seed must give the same bytes twice, and two seeds
// must differ.
TEST(Tonewright, SeedDecidesTheFile) {
    const auto run = [](const std::string& seed, const std::string& name) {
        const std::string out = output(name);
        EXPECT_EQ(tonewright(fast({"-t", "hello", "--seed", seed, "-o", out})).status, 0);
        return slurp(out);
    };
    EXPECT_EQ(run("7", "a.wav"), run("7", "b.wav"));
    EXPECT_NE(run("7", "c.wav"), run("8", "d.wav"));
}

// A plain run that asks for 320 steps must report an automatic limit, while a run with a reference
// must not mention one.
TEST(Tonewright, AutomaticStepLimitOnlyForPlainGeneration) {
    ProgramRun r = tonewright({"-t", "hello", "--steps", "320", "--timesteps", "1", "--cpu", "-o", output("auto.wav"), base(),
                        acoustic()});
    ASSERT_EQ(r.status, 0) << r.err;
    // The line shows the 320 steps as requested, and the defaults for the options left out here.
    EXPECT_NE(r.err.find("  Config:   steps=320 timesteps=1 cfg=2.0 temp=1.0 seed=42\n"), std::string::npos);
    EXPECT_NE(r.err.find("VoxCPM2Runtime: auto max_steps="), std::string::npos);
    r = tonewright({"-t", "hello", "--steps", "12", "--timesteps", "1", "--cpu", "-r", recording(), "-o",
                    output("noauto.wav"), base(), acoustic()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("auto max_steps"), std::string::npos);
}

// Each case must exit with 1, print its reason, keep stdout empty and leave the output path
// absent. A shared output name works because no case may create it; a file left by one case would
// fail the later ones too.
TEST(Tonewright, ErrorPathsExitWithOneAndLeaveNoFile) {
    const std::string out = output("never.wav");
    // The header claims 32767 channels over two 16-bit samples, which is the "data=4" in the
    // expected line.
    const std::string many_channels = recording_with_header(32767, 16000);
    const std::string no_rate = recording_with_header(1, 0);
    const std::string pipe = non_regular_files::fifo();
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string line;
    };
    // Asking for help also ends with status 1. Where a path holds a line feed, the expected text
    // has a backslash and an n in its place, so the path cannot start a log line of its own. The
    // output FIFO is refused with "No such device or address", the system's answer to opening a
    // FIFO for writing without waiting when nobody reads it.
    const std::vector<Case> cases = {
        {"no arguments", {}, "Usage: "},
        {"one model", {"-t", "x", base()}, "Usage: "},
        {"help", {"-t", "x", "-o", out, base(), acoustic(), "-h"}, "Usage: "},
        {"text last", {"-o", out, base(), acoustic(), "-t"}, "No input text specified. Use -t \"your text here\"\n"},
        {"bad number", {"-t", "x", "-o", out, "--timesteps", "0", base(), acoustic()}, "invalid value for --timesteps: 0\n"},
        {"missing model", {"-t", "x", "-o", out, "/nonexistent.gguf", acoustic()},
         "Failed to initialize VoxCPM2 runtime: failed to initialize BaseLM\n"},
        {"acoustic path with a line feed", {"-t", "x", "-o", out, "--cpu", base(), "/nonexistent\nAudio: 1.00s"},
         "FSQModule: failed to open GGUF: /nonexistent\\nAudio: 1.00s\n"},
        {"base path with a line feed", {"-t", "x", "-o", out, "/nonexistent\nAudio: 1.00s", acoustic()},
         "gguf_init_from_file: '/nonexistent\\nAudio: 1.00s': cannot open: No such file or directory\n"
         "model_load_from_file: failed to load model from '/nonexistent\\nAudio: 1.00s': "},
        {"missing reference", fast({"-t", "x", "-o", out, "-r", "/nonexistent.wav"}),
         "Cannot open: /nonexistent.wav\nFailed to load reference WAV\n"},
        {"bad prompt", fast({"-t", "x", "-o", out, "--prompt-wav", base(), "--prompt-text", "a"}),
         "Not a valid WAV file: " + base() + "\nFailed to load prompt WAV\n"},
        {"output folder missing", fast({"-t", "x", "-o", "/nonexistent-dir/out.wav"}),
         "Cannot create: /nonexistent-dir/out.wav: No such file or directory\n"},
        {"no steps", {"-t", "x", "-o", out, "--steps", "0", base(), acoustic()}, "invalid value for --steps: 0\n"},
        {"negative steps", {"-t", "x", "-o", out, "--steps", "-3", base(), acoustic()},
         "invalid value for --steps: -3\n"},
        {"reference FIFO", fast({"-t", "x", "-o", out, "-r", pipe}),
         "Not a regular file: " + pipe + "\nFailed to load reference WAV\n"},
        {"prompt FIFO", fast({"-t", "x", "-o", out, "--prompt-wav", pipe, "--prompt-text", "a"}),
         "Not a regular file: " + pipe + "\nFailed to load prompt WAV\n"},
        {"reference of 32767 channels", fast({"-t", "x", "-o", out, "-r", many_channels}),
         "Unsupported WAV format: " + many_channels + " (fmt=1, data=4)\nFailed to load reference WAV\n"},
        {"reference at 0 Hz", fast({"-t", "x", "-o", out, "-r", no_rate}),
         "Unsupported WAV sample rate: " + no_rate + " (0 Hz)\nFailed to load reference WAV\n"},
        {"output FIFO nobody reads", fast({"-t", "x", "-o", pipe}),
         "Cannot create: " + pipe + ": No such device or address\n"},
    };
    for (const Case& c : cases) {
        const ProgramRun r = tonewright(c.args);
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.err.find(c.line), std::string::npos) << c.name << "\n" << r.err;
        EXPECT_EQ(r.err.find("WAV saved"), std::string::npos) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_FALSE(fs::exists(out)) << c.name;
    }
    // A failed run must not remove or replace an output path that was there before it.
    EXPECT_TRUE(fs::is_fifo(pipe));
}

// The device can be opened but takes no data, so the failure comes while writing: the line says
// "Cannot write" where a missing folder gives "Cannot create".
TEST(Tonewright, AFullDeviceFailsWithTheReason) {
    const std::string full = non_regular_files::device_copy("full", 7);
    // Making a device node can be impossible on a machine; an empty path reports that, and the
    // test is skipped.
    if (full.empty()) GTEST_SKIP() << "no usable device node can be made here";
    const ProgramRun r = tonewright(fast({"-t", "hello", "-o", full}));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("\nCannot write: " + full + ": No space left on device\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("WAV saved"), std::string::npos);
    // The node must still be a device afterwards, not deleted or replaced by a regular file.
    EXPECT_TRUE(fs::is_character_file(full));
}

// Lines of the run that begin with `start`.
int lines_starting(const std::string& err, const std::string& start) {
    // The first line has no line feed before it, so it is tested apart. With the start "Audio:",
    // the text "Audio: 1\nAudio: 2" counts 1 here and 1 in the loop.
    int n = err.rfind(start, 0) == 0 ? 1 : 0;
    for (size_t at = err.find("\n" + start); at != std::string::npos; at = err.find("\n" + start, at + 1)) ++n;
    return n;
}

// Puts line feeds and other control characters into the text, the prompt text and both file names.
// Each must be printed escaped on one line, while the files themselves are still opened under
// their real names.
TEST(Tonewright, UserValuesCannotFakeTheLinesTheStudioReads) {
    const std::string prompt = output("voice\nLoading reference WAV: x.wav");
    fs::copy_file(recording(), prompt, fs::copy_options::overwrite_existing);
    const std::string out = output("take\nWAV saved: x.wav");
    // The text ends in a backslash, which must come out doubled; a single one in front of the
    // closing quote would read as an escaped quote.
    const ProgramRun r = tonewright(fast({"-t", "Hello.\nAudio: 9.99s\tnow\\", "--prompt-wav", prompt, "--prompt-text",
                                          "ab\rElapsed: 1.0s\x7f", "-o", out}));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string dir = test_models::fixture_dir().string();
    for (const std::string& line : std::vector<std::string>{
             "  Text:     \"Hello.\\nAudio: 9.99s\\tnow\\\\\"\n", "  Prompt text: \"ab\\rElapsed: 1.0s\\x7F\"\n",
          "Loading prompt WAV: " + dir + "/voice\\nLoading reference WAV: x.wav\n",
          "WAV saved: " + dir + "/take\\nWAV saved: x.wav\n"}) {
        EXPECT_NE(r.err.find("\n" + line), std::string::npos) << line << r.err;
    }
    // One real line of each kind is expected. An unescaped value would raise the count to two.
    for (const char* start : {"Audio:", "Elapsed:", "WAV saved"}) EXPECT_EQ(lines_starting(r.err, start), 1) << start;
    // No reference is used in this run, so a line starting this way could only come from the
    // prompt's file name.
    EXPECT_EQ(lines_starting(r.err, "Loading reference WAV"), 0);
    EXPECT_TRUE(fs::exists(out));
}

TEST(Tonewright, RunningOutOfMemoryEndsWithALine) {
    // A reference that claims and holds 1 GiB (sparse) cannot be read within 256 MiB of address space.
    const std::string huge = recording_with_header(1, 16000);
    {
        std::fstream f(huge, std::ios::binary | std::ios::in | std::ios::out);
        // The data size is a 32-bit little-endian number at offset 40, so these bytes mean
        // 0x40000000, which is 1 GiB. The length is passed explicitly because the leading zero
        // bytes would end a C string at once.
        f.seekp(40).write("\0\0\0\x40", 4);
    }
    // The file is grown to 44 header bytes plus the claimed 1 GiB, so the size in the header
    // agrees with the size on disk.
    fs::resize_file(huge, 44 + (uint64_t(1) << 30));
    // The shell counts this limit in KiB: 262144 KiB are 256 MiB.
    const ProgramRun r = tonewright(fast({"-t", "hello", "-o", output("never.wav"), "-r", huge}), "ulimit -v 262144; ");
    // Without the banner the program did not get as far as its own code, so the run says nothing
    // about how it handles memory.
    if (r.err.find("Text-to-Speech Synthesis") == std::string::npos) {
        GTEST_SKIP() << "the program cannot start within the limit here (a sanitizer build)";
    }
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("\nGeneration failed: out of memory\n"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(output("never.wav")));
}

TEST(Tonewright, TooLittleAddressSpaceForItsThreadsNeverAborts) {
    // Too little room for every worker's stack: the run goes on with fewer threads or ends with a line.
    const ProgramRun r = tonewright(fast({"-t", "hello", "-o", output("tight.wav")}), "ulimit -v 60000; ");
    if (r.err.find("Text-to-Speech Synthesis") == std::string::npos) {
        GTEST_SKIP() << "the program cannot start within the limit here (a sanitizer build)";
    }
    // Either ending is accepted, as it depends on how many threads fit. An abort would give
    // another status.
    EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status << r.err;
    // The C++ runtime prints these words when an exception is not caught, for instance one from
    // starting a thread.
    EXPECT_EQ(r.err.find("terminate called"), std::string::npos) << r.err;
}

// Model files the engine must refuse: status 1 and a line saying why, never an abort or a wait.
TEST(Tonewright, HostileModelFilesExitWithOneAndALine) {
    // Opening a FIFO that has no writer for reading normally blocks, so an engine that opened it
    // plainly would hang.
    const test_models::WriterlessFifo fifo((test_models::fixture_dir() / "model.fifo").string());
    ASSERT_TRUE(fifo.made());
    // Writes an acoustic model in which one metadata value is replaced. Each caller gives its own
    // name, so the cases use separate files.
    const auto with_key = [](const std::string& name, const char* key, uint32_t value) {
        test_models::AcousticModelOptions o;
        o.replaced_keys = {{key, value}};
        return test_models::acoustic_model_path(name, o);
    };
    const std::string rate_key = "voxcpm.audiovae.out_sample_rate";
    const std::string rate_line = "AudioVAEModel: " + rate_key + " is ";
    const std::string fifo_line = "gguf_init_from_file: '" + fifo.path() + "': not a regular file\n";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string line;
    };
    // The values sit at the edges of 32-bit integers: 4294967295 would be -1 if read as signed,
    // and the expected line shows it unsigned. The patch size is tried with a reference, since the
    // message comes from the encoder used in clone mode.
    const std::vector<Case> cases = {
        {"patch size in clone mode", {"-r", recording(), base(), with_key("patch", "voxcpm.patch_size", 2147483647u)},
         "LocEncModel: voxcpm.patch_size is 2147483647, expected 1..64\n"},
        {"output rate of all ones", {base(), with_key("rate_ones", rate_key.c_str(), 0xFFFFFFFFu)},
         rate_line + "4294967295, expected 0 or 8000..192000\n"},
        {"output rate of the largest int", {base(), with_key("rate_max", rate_key.c_str(), 2147483647u)},
         rate_line + "2147483647, expected 0 or 8000..192000\n"},
        {"FIFO as the base model", {fifo.path(), acoustic()}, fifo_line},
        {"FIFO as the acoustic model", {base(), fifo.path()}, fifo_line},
    };
    const std::string out = output("hostile.wav");
    for (const Case& c : cases) {
        std::vector<std::string> args = {"-t", "hello", "--steps", "6", "--timesteps", "2", "--cpu", "-o", out};
        // The case's arguments follow the shared options and end with the two models, base first,
        // as the program expects them.
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramRun r = tonewright(args);
        EXPECT_EQ(r.status, 1) << c.name << "\n" << r.err;
        EXPECT_NE(r.err.find(c.line), std::string::npos) << c.name << "\n" << r.err;
        // The specific reason alone is not enough; the general line about the failed start has to
        // be printed as well.
        EXPECT_NE(r.err.find("Failed to initialize VoxCPM2 runtime: "), std::string::npos) << c.name;
        EXPECT_FALSE(fs::exists(out)) << c.name;
    }
    EXPECT_FALSE(fifo.released_a_reader());
}

// The WAV header and the log must both carry 48000. Copying the model's value into the file would
// give a header of 0 Hz.
TEST(Tonewright, AnOutputRateOfZeroHeadsTheFileWithTheRateTheDecoderProduced) {
    // 0 stands for the input rate in the model file; the decoder is still asked for 48 kHz.
    test_models::AcousticModelOptions o;
    o.replaced_keys = {{"voxcpm.audiovae.out_sample_rate", 0u}};
    const std::string out = output("rate0.wav");
    const ProgramRun r = tonewright(
        {"-t", "hello", "--steps", "6", "--timesteps", "2", "-o", out, base(), test_models::acoustic_model_path("rate0", o)});
    ASSERT_EQ(r.status, 0) << r.err;
    int rate = 0;
    EXPECT_FALSE(load_wav_mono(out, rate).empty());
    EXPECT_EQ(rate, 48000);
    EXPECT_NE(r.err.find(" 48000 Hz, "), std::string::npos) << r.err;
}

}  // namespace
