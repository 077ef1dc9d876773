/*
 * Passes sample engine logs through the redaction and compares the whole text, so both a leaked
 * script and a changed neighbouring line fail a case.
 */
#include "store/engine_log_redaction.h"

#include <gtest/gtest.h>

namespace {

// Logs as the engine writes them: each echoed value escaped and on its own line.
TEST(EngineLogRedactionTest, RemovesEveryEchoedValueAndNothingElse) {
    struct Case {
        const char* name;
        QString log;
        QString expected;
    };
    // The label counts only at the start of a line and with its exact indent, so " Text:" with one
    // space stays. A value runs to the last quote on its line: ending at the first would leave the
    // words after "no" in the log. Only a line feed ends the line, hence a U+2028 inside a value
    // is removed with it. A value with no closing quote is removed to the end, and the replacement
    // brings its own quote. What matters is the label, not the script's words, so the one-letter
    // script "a" leaves other lines whole.
    const Case cases[] = {
        {"spoken chunk with its delivery",
         "tonewright \u2014 Text-to-Speech Synthesis\n  Text:     \"(calm, warm)Welcome back.\"\n  Backend:  CPU\n",
         "tonewright \u2014 Text-to-Speech Synthesis\n  Text:     \"[removed]\"\n  Backend:  CPU\n"},
        {"transcript",
         "Loading prompt WAV: /lib/Voices/A.wav\n  Prompt text: \"It was me, Anna.\"\n  Prompt: 3.00s, 16000 Hz\n",
         "Loading prompt WAV: /lib/Voices/A.wav\n  Prompt text: \"[removed]\"\n  Prompt: 3.00s, 16000 Hz\n"},
        {"escaped line breaks, quotes, tab, backslash and controls",
         R"(  Text:     "Audio: one\nHe said "no" \\ then\t\x07left\r")"
         "\nDone\n",
         "  Text:     \"[removed]\"\nDone\n"},
        {"non-ASCII and a line separator in the value", "  Text:     \"\u1019\u103C\u1014\u103A\u2028\u00E9\"",
         "  Text:     \"[removed]\""},
        {"one-letter script leaves other lines alone",
         "  Text:     \"a\"\nLoading a model\nVoxCPM2Runtime: text tokenizer enabled (a)\n  Prompt text: \"a\"\n",
         "  Text:     \"[removed]\"\nLoading a model\nVoxCPM2Runtime: text tokenizer enabled (a)\n  Prompt text: "
         "\"[removed]\"\n"},
        {"every part of a job", "  Text:     \"First part.\"\nWAV saved\n  Text:     \"Second part.\"\n",
         "  Text:     \"[removed]\"\nWAV saved\n  Text:     \"[removed]\"\n"},
        {"a value cut off by a killed engine", "  Text:     \"Half a sente", "  Text:     \"[removed]\""},
        {"labels elsewhere in a line stay", "Generation failed:   Text:     \"x\"\n Text: \"y\"\n",
         "Generation failed:   Text:     \"x\"\n Text: \"y\"\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(EngineLogRedaction::redacted(c.log), c.expected) << c.name;
}

}  // namespace
