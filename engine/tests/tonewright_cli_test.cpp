#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_models/fixture_files.h"
#include "test_models/writerless_fifo.h"
#include "wav_file.h"

namespace {

namespace fs = std::filesystem;

const ::testing::Environment* const cleanup = ::testing::AddGlobalTestEnvironment(new test_models::FixtureCleanup);

struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs the built program with args; stdout and stderr are captured apart.
ProgramRun tonewright(const std::vector<std::string>& args) {
    const fs::path dir = test_models::fixture_dir();
    std::string cmd = quote(TONEWRIGHT_PATH);
    for (const std::string& a : args) cmd += " " + quote(a);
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
    if (!fs::exists(path)) {
        std::vector<float> s(16000 / 2);
        for (size_t i = 0; i < s.size(); ++i) s[i] = 0.3f * std::sin(float(i) * 0.05f);
        EXPECT_EQ(write_wav_mono(path, s, 16000), WavWriteResult::OK);
    }
    return path;
}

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
        const size_t found = err.find("\n" + s, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << s << "\n" << err;
        at = found + 1;
    }
}

TEST(Tonewright, EveryModeWritesA48kHzMonoFile) {
    struct Mode {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> lines;
    };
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
        if (std::string(m.name).find("stream") != std::string::npos) lines.emplace_back("  Chunk: ");
        for (const char* s : {"Audio:", "Elapsed:", "WAV saved: "}) lines.emplace_back(s);
        expect_in_order(r.err, lines);
        EXPECT_NE(r.err.find("create_tensor: loading tensor blk.1."), std::string::npos);
        int rate = 0;
        const std::vector<float> samples = load_wav_mono(out, rate);
        EXPECT_EQ(rate, 48000) << m.name;
        EXPECT_FALSE(samples.empty()) << m.name;
        EXPECT_EQ(samples.size() % 7680, 0u) << m.name;
    }
}

TEST(Tonewright, SeedDecidesTheFile) {
    const auto run = [](const std::string& seed, const std::string& name) {
        const std::string out = output(name);
        EXPECT_EQ(tonewright(fast({"-t", "hello", "--seed", seed, "-o", out})).status, 0);
        return slurp(out);
    };
    EXPECT_EQ(run("7", "a.wav"), run("7", "b.wav"));
    EXPECT_NE(run("7", "c.wav"), run("8", "d.wav"));
}

TEST(Tonewright, AutomaticStepLimitOnlyForPlainGeneration) {
    ProgramRun r = tonewright({"-t", "hello", "--steps", "320", "--timesteps", "1", "--cpu", "-o", output("auto.wav"), base(),
                        acoustic()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("  Config:   steps=320 timesteps=1 cfg=2.0 temp=1.0 seed=42\n"), std::string::npos);
    EXPECT_NE(r.err.find("VoxCPM2Runtime: auto max_steps="), std::string::npos);
    r = tonewright({"-t", "hello", "--steps", "12", "--timesteps", "1", "--cpu", "-r", recording(), "-o",
                    output("noauto.wav"), base(), acoustic()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("auto max_steps"), std::string::npos);
}

TEST(Tonewright, ErrorPathsExitWithOneAndLeaveNoFile) {
    const std::string out = output("never.wav");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"no arguments", {}, "Usage: "},
        {"one model", {"-t", "x", base()}, "Usage: "},
        {"help", {"-t", "x", "-o", out, base(), acoustic(), "-h"}, "Usage: "},
        {"text last", {"-o", out, base(), acoustic(), "-t"}, "No input text specified. Use -t \"your text here\"\n"},
        {"bad number", {"-t", "x", "-o", out, "--timesteps", "0", base(), acoustic()}, "invalid value for --timesteps: 0\n"},
        {"missing model", {"-t", "x", "-o", out, "/nonexistent.gguf", acoustic()},
         "Failed to initialize VoxCPM2 runtime: failed to initialize BaseLM\n"},
        {"missing reference", fast({"-t", "x", "-o", out, "-r", "/nonexistent.wav"}),
         "Cannot open: /nonexistent.wav\nFailed to load reference WAV\n"},
        {"bad prompt", fast({"-t", "x", "-o", out, "--prompt-wav", base(), "--prompt-text", "a"}),
         "Not a valid WAV file: " + base() + "\nFailed to load prompt WAV\n"},
        {"output folder missing", fast({"-t", "x", "-o", "/nonexistent-dir/out.wav"}),
         "Cannot create: /nonexistent-dir/out.wav\n"},
    };
    for (const Case& c : cases) {
        const ProgramRun r = tonewright(c.args);
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.err.find(c.line), std::string::npos) << c.name << "\n" << r.err;
        EXPECT_EQ(r.err.find("WAV saved"), std::string::npos) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_FALSE(fs::exists(out)) << c.name;
    }
}

// Model files the engine must refuse: status 1 and a line saying why, never an abort or a wait.
TEST(Tonewright, HostileModelFilesExitWithOneAndALine) {
    const test_models::WriterlessFifo fifo((test_models::fixture_dir() / "model.fifo").string());
    ASSERT_TRUE(fifo.made());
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
    const std::vector<Case> cases = {
        {"patch size in clone mode", {"-r", recording(), base(), with_key("patch", "voxcpm.patch_size", 2147483647u)},
         "LocEncModel: voxcpm.patch_size is 2147483647, expected 1..64\n"},
        {"output rate 0", {base(), with_key("rate_0", rate_key.c_str(), 0u)}, rate_line + "0, expected 8000..192000\n"},
        {"output rate of all ones", {base(), with_key("rate_ones", rate_key.c_str(), 0xFFFFFFFFu)},
         rate_line + "4294967295, expected 8000..192000\n"},
        {"output rate of the largest int", {base(), with_key("rate_max", rate_key.c_str(), 2147483647u)},
         rate_line + "2147483647, expected 8000..192000\n"},
        {"FIFO as the base model", {fifo.path(), acoustic()}, fifo_line},
        {"FIFO as the acoustic model", {base(), fifo.path()}, fifo_line},
    };
    const std::string out = output("hostile.wav");
    for (const Case& c : cases) {
        std::vector<std::string> args = {"-t", "hello", "--steps", "6", "--timesteps", "2", "--cpu", "-o", out};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramRun r = tonewright(args);
        EXPECT_EQ(r.status, 1) << c.name << "\n" << r.err;
        EXPECT_NE(r.err.find(c.line), std::string::npos) << c.name << "\n" << r.err;
        EXPECT_NE(r.err.find("Failed to initialize VoxCPM2 runtime: "), std::string::npos) << c.name;
        EXPECT_FALSE(fs::exists(out)) << c.name;
    }
    EXPECT_FALSE(fifo.released_a_reader());
}

}  // namespace
