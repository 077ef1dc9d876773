/*
 * Feeds prepared argument lists to the command line parser and checks the outcome, the filled
 * configuration and the error text. The parse helper supplies the program name, so each case lists
 * only what a user would type after it. Another test checks the start, one example and the end of
 * the usage text.
 */
#include <gtest/gtest.h>

#include "cli_config.h"

namespace {

ParseResult parse(std::vector<std::string> args, CliConfig& c) {
    // The parser expects the program name first, as in argv; args is a copy, so inserting here
    // leaves the case tables alone.
    args.insert(args.begin(), "tonewright");
    return parse_command_line(args, c);
}

TEST(CliConfig, DefaultsAndOptions) {
    CliConfig c;
    // The -3 after --seed is taken as its value although it starts with a dash, a temperature of 0
    // is valid, and a third positional argument does not prevent a run.
    ASSERT_EQ(parse({"-t", "hi", "--cfg", "2.5", "--temperature", "0", "--steps", "320", "--timesteps", "6", "--seed",
                     "-3", "--cpu", "--stream", "--n-gpu-layers", "0", "-o", "x.wav", "base", "ac", "third"},
                    c)
                  .outcome,
              ParseOutcome::RUN);
    EXPECT_EQ(c.base_lm_path, "base");
    EXPECT_EQ(c.acoustic_path, "ac");
    EXPECT_FLOAT_EQ(c.cfg, 2.5f);
    EXPECT_EQ(c.temperature, 0.0f);
    EXPECT_EQ(c.steps, 320);
    EXPECT_EQ(c.timesteps, 6);
    EXPECT_EQ(c.seed, -3);
    EXPECT_FALSE(c.use_gpu);
    EXPECT_TRUE(c.stream);
    EXPECT_EQ(c.n_gpu_layers, 0);
    EXPECT_EQ(c.output_path, "x.wav");

    // A fresh object shows the defaults, since parsing has overwritten those in c.
    CliConfig d;
    EXPECT_EQ(d.output_path, "output.wav");
    EXPECT_EQ(d.steps, 200);
    EXPECT_EQ(d.seed, 42);
    EXPECT_TRUE(d.use_gpu);
}

TEST(CliConfig, OutcomesOfIncompleteOrBadCommandLines) {
    struct Case {
        std::vector<std::string> args;
        ParseOutcome outcome;
    };
    // A trailing -h wins over an otherwise complete command, and one positional argument alone
    // gives the usage rather than the missing text outcome. The value 99999999999 does not fit a
    // 32-bit int and must be refused, not wrapped.
    const Case cases[] = {
        {{}, ParseOutcome::SHOW_USAGE},
        {{"base"}, ParseOutcome::SHOW_USAGE},
        {{"-t", "x", "base", "ac", "-h"}, ParseOutcome::SHOW_USAGE},
        {{"base", "ac", "-t"}, ParseOutcome::MISSING_TEXT},
        {{"base", "ac"}, ParseOutcome::MISSING_TEXT},
        {{"-t", "x", "--timesteps", "0", "b", "a"}, ParseOutcome::BAD_VALUE},
        {{"-t", "x", "--timesteps", "100000", "b", "a"}, ParseOutcome::BAD_VALUE},
        {{"-t", "x", "--steps", "abc", "b", "a"}, ParseOutcome::BAD_VALUE},
        {{"-t", "x", "--steps", "0", "b", "a"}, ParseOutcome::BAD_VALUE},
        {{"-t", "x", "--steps", "-1", "b", "a"}, ParseOutcome::BAD_VALUE},
        {{"-t", "x", "--seed", "12x", "b", "a"}, ParseOutcome::BAD_VALUE},
        {{"-t", "x", "--cfg", "nan", "b", "a"}, ParseOutcome::BAD_VALUE},
        {{"-t", "x", "--temperature", "", "b", "a"}, ParseOutcome::BAD_VALUE},
        {{"-t", "x", "--steps", "99999999999", "b", "a"}, ParseOutcome::BAD_VALUE},
    };
    for (const Case& c : cases) {
        // Each case gets its own configuration, so values from an earlier parse cannot carry over.
        CliConfig cfg;
        EXPECT_EQ(parse(c.args, cfg).outcome, c.outcome) << ::testing::PrintToString(c.args);
    }
    CliConfig c;
    EXPECT_EQ(parse({"-t", "x", "--steps", "abc", "b", "a"}, c).error, "invalid value for --steps: abc");
    EXPECT_EQ(parse({"-t", "x", "--steps", "0", "b", "a"}, c).error, "invalid value for --steps: 0");
    // The refused value is echoed in a log line, so it cannot start a line of its own.
    EXPECT_EQ(parse({"--cfg", "1\nAudio: 1.00s", "b", "a"}, c).error, "invalid value for --cfg: 1\\nAudio: 1.00s");
}

TEST(CliConfig, DashArgumentsArePositionalAndValuesAreTakenVerbatim) {
    CliConfig c;
    // An unknown dash argument becomes the first path, and -t takes whatever follows it, so this
    // -h is text to speak and not a request for help.
    ASSERT_EQ(parse({"-weird", "ac", "-t", "-h"}, c).outcome, ParseOutcome::RUN);
    EXPECT_EQ(c.base_lm_path, "-weird");
    EXPECT_EQ(c.text, "-h");
}

TEST(CliConfig, UsageTextNamesTheProgram) {
    const std::string u = usage_text("/bin/tw");
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(u.rfind("tonewright \xE2\x80\x94 Text-to-Speech Synthesis\n\nUsage: /bin/tw [options] <BaseLM.gguf> <Acoustic.gguf>\n", 0), 0u);
    EXPECT_NE(u.find("  /bin/tw -t \"Cloned voice text.\" -r speaker.wav base.gguf acoustic.gguf\n\n"), std::string::npos);
    EXPECT_EQ(u.substr(u.size() - 2), "\n\n");
}

}  // namespace
