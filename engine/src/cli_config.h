// The tonewright command line: its settings, parsing and usage text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CliConfig {
    std::string base_lm_path;
    std::string acoustic_path;
    std::string text;
    std::string reference_wav;
    std::string prompt_wav;
    std::string prompt_text;
    std::string output_path = "output.wav";
    bool use_gpu = true;
    bool stream = false;
    int32_t steps = 200;
    int32_t timesteps = 10;
    float cfg = 2.0f;
    float temperature = 1.0f;
    int32_t n_gpu_layers = -1;
    int32_t seed = 42;
};

enum class ParseOutcome { RUN, SHOW_USAGE, MISSING_TEXT, BAD_VALUE };

struct ParseResult {
    ParseOutcome outcome = ParseOutcome::RUN;
    std::string error;  // for BAD_VALUE: which option and value were refused
};

constexpr int32_t kMaxTimesteps = 1000;

ParseResult parse_command_line(const std::vector<std::string>& args, CliConfig& config);
std::string usage_text(const std::string& program);
