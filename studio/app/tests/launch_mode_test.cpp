/*
 * Feeds a table of argument lists to LaunchMode::resolve and compares the whole result: kind,
 * folder and options. The rows fix the precedence of self-test over preview over window, and what
 * happens when a flag lacks its folder.
 */
#include "app/launch_mode.h"

#include <gtest/gtest.h>

namespace {

using Kind = LaunchMode::Kind;

// One row: a description for the failure message, the arguments with the program path first, and
// the mode they must give. An expected value of {} is the default mode, which opens the window.
struct Case {
    const char* what;
    std::vector<std::string> arguments;
    LaunchMode expected;
};

TEST(LaunchModeTest, TheFirstSelfTestWithAFolderWinsThenTheFirstPreviewThenTheWindow) {
    // The argument after a flag is taken as its folder even if it looks like a flag, yet options
    // are still found there: "--self-test --skip-assets" gives the folder "--skip-assets" and also
    // sets skipAssets. The first element is skipped, so {"--self-test", "out"} has no flag left.
    const Case cases[] = {
        {"nothing", {"fennimar-voice"}, {}},
        {"no program path either", {}, {}},
        {"a self-test without its folder", {"fennimar-voice", "--self-test"}, {}},
        {"a self-test", {"fennimar-voice", "--self-test", "out"}, {Kind::selfTest, "out"}},
        {"--generate before the flag",
         {"fennimar-voice", "--generate", "--self-test", "out"},
         {Kind::selfTest, "out", {.generation = true}}},
        {"--generate and --skip-assets after the folder",
         {"fennimar-voice", "--self-test", "out", "--skip-assets", "--generate"},
         {Kind::selfTest, "out", {.generation = true, .skipAssets = true}}},
        {"--skip-assets before the flag", {"fennimar-voice", "--skip-assets", "--self-test", "out"},
         {Kind::selfTest, "out", {.skipAssets = true}}},
        {"--skip-assets alone opens the window", {"fennimar-voice", "--skip-assets"}, {}},
        {"--skip-assets as the folder", {"fennimar-voice", "--self-test", "--skip-assets"},
         {Kind::selfTest, "--skip-assets", {.skipAssets = true}}},
        {"--generate alone opens the window", {"fennimar-voice", "--generate"}, {}},
        {"the self-test wins over an earlier preview",
         {"fennimar-voice", "--render-preview", "A", "--self-test", "B"},
         {Kind::selfTest, "B"}},
        {"the argument after the flag is the folder, whatever it says",
         {"fennimar-voice", "--self-test", "--render-preview", "out"},
         {Kind::selfTest, "--render-preview"}},
        {"a later self-test is the first one's folder",
         {"fennimar-voice", "--self-test", "--self-test", "x"},
         {Kind::selfTest, "--self-test"}},
        {"a folderless self-test falls through to the preview",
         {"fennimar-voice", "--render-preview", "shots", "--self-test"},
         {Kind::preview, "shots"}},
        {"a preview", {"fennimar-voice", "--render-preview", "shots", "--generate"}, {Kind::preview, "shots"}},
        {"a preview without its folder", {"fennimar-voice", "--render-preview"}, {}},
        {"unknown arguments open the window", {"fennimar-voice", "--verbose", "file.txt"}, {}},
        {"flags match whole and case-sensitively", {"fennimar-voice", "--Self-Test", "out", "--self-test=out"}, {}},
        {"the program path is no flag", {"--self-test", "out"}, {}},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the description tells which row
    // failed.
    for (const Case& c : cases) EXPECT_EQ(LaunchMode::resolve(c.arguments), c.expected) << c.what;
}

}  // namespace
