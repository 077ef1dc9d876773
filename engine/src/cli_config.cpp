/*
 * Turns an argument list into a CliConfig and supplies the usage text. parse_command_line walks
 * the words once from left to right and looks up options that take a value in value_options, where
 * each is paired with a setter that writes one field. Numeric setters go through helpers that
 * write their target only on success, so a refused value leaves the earlier one in place. Words
 * that no option claims fill the two model paths in order. Required inputs are checked after the
 * walk, so options and paths may be mixed freely.
 */
#include "cli_config.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

#include "tensor/log.h"

namespace {

// Whole decimal numbers only: a value that is not a number is an error, never a silent 0.
bool parse_int(const std::string& s, int32_t& out) {
    if (s.empty()) return false;
    // strtol sets errno on failure but does not clear it on success, so an old error would
    // otherwise make a good number look bad.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    // Each test catches a different input: "12x" stops before the end, "abc" consumes nothing, and
    // 3000000000 may fit a long but not an int32_t. Leading blanks and a sign are accepted, as
    // strtol allows them.
    if (errno != 0 || *end != '\0' || end == s.c_str() || v < INT32_MIN || v > INT32_MAX) return false;
    out = int32_t(v);
    return true;
}

// Accepts 1 to max inclusive. With max = 1000, "1000" passes while "0" and "1001" are refused, and
// out keeps its old value.
bool parse_count(const std::string& s, int32_t max, int32_t& out) {
    int32_t n = 0;
    if (!parse_int(s, n) || n < 1 || n > max) return false;
    out = n;
    return true;
}

bool parse_float(const std::string& s, float& out) {
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // strtod also reads words such as "nan" and "inf" as numbers, so the finite test is needed
    // besides the syntax tests. A value like "1e999" is caught by errno.
    if (errno != 0 || *end != '\0' || end == s.c_str() || !std::isfinite(v)) return false;
    out = float(v);
    return true;
}

using Setter = std::function<bool(CliConfig&, const std::string&)>;

// The table is built on the first call and shared by later ones, so the iterators the parser takes
// from it stay valid. Text setters use the comma operator to assign and then return true, so they
// accept any string, even an empty one. A short and a long spelling write the same field, and the
// later one on the line wins.
const std::map<std::string, Setter>& value_options() {
    static const std::map<std::string, Setter> options = {
        {"-t", [](CliConfig& c, const std::string& v) { return c.text = v, true; }},
        {"--text", [](CliConfig& c, const std::string& v) { return c.text = v, true; }},
        {"-o", [](CliConfig& c, const std::string& v) { return c.output_path = v, true; }},
        {"--output", [](CliConfig& c, const std::string& v) { return c.output_path = v, true; }},
        {"-r", [](CliConfig& c, const std::string& v) { return c.reference_wav = v, true; }},
        {"--reference", [](CliConfig& c, const std::string& v) { return c.reference_wav = v, true; }},
        {"--prompt-wav", [](CliConfig& c, const std::string& v) { return c.prompt_wav = v, true; }},
        {"--prompt-text", [](CliConfig& c, const std::string& v) { return c.prompt_text = v, true; }},
        {"--steps", [](CliConfig& c, const std::string& v) { return parse_count(v, INT32_MAX, c.steps); }},
        {"--timesteps", [](CliConfig& c, const std::string& v) { return parse_count(v, kMaxTimesteps, c.timesteps); }},
        {"--cfg", [](CliConfig& c, const std::string& v) { return parse_float(v, c.cfg); }},
        {"--temperature", [](CliConfig& c, const std::string& v) { return parse_float(v, c.temperature); }},
        {"--seed", [](CliConfig& c, const std::string& v) { return parse_int(v, c.seed); }},
        {"--n-gpu-layers", [](CliConfig& c, const std::string& v) { return parse_int(v, c.n_gpu_layers); }},
    };
    return options;
}

}  // namespace

ParseResult parse_command_line(const std::vector<std::string>& args, CliConfig& config) {
    // args[0] is the program name. An empty list skips the loop and ends at the usage outcome
    // through the path check below.
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Help stops the walk at once, so fields set by earlier words stay set and later words are
        // not checked.
        if (arg == "-h" || arg == "--help") return {ParseOutcome::SHOW_USAGE, {}};
        if (arg == "--stream") {
            config.stream = true;
        } else if (arg == "--cpu") {
            config.use_gpu = false;
        } else if (const auto it = value_options().find(arg); it != value_options().end()) {
            // A value option given last leaves its field unchanged and ends the walk.
            if (i + 1 < args.size() && !it->second(config, args[i + 1])) {
                // The option's spelling is one of the table's keys and can be shown as it is,
                // while the value is free text and is escaped for the log.
                return {ParseOutcome::BAD_VALUE, "invalid value for " + arg + ": " + tensor::escape_log_value(args[i + 1])};
            }
            // Steps over the value so that it is not read again as an option or a path: after "-t
            // -h" the text is "-h" and no help is shown.
            ++i;
        } else if (config.base_lm_path.empty()) {
            // Position decides the role: in "a.gguf --cpu b.gguf" the first path is the base model
            // and the second the acoustic one.
            config.base_lm_path = arg;
        } else if (config.acoustic_path.empty()) {
            config.acoustic_path = arg;
        }
    }
    // Missing paths are reported ahead of missing text, so a bare command shows the usage. An
    // empty text counts as missing.
    if (config.base_lm_path.empty() || config.acoustic_path.empty()) return {ParseOutcome::SHOW_USAGE, {}};
    if (config.text.empty()) return {ParseOutcome::MISSING_TEXT, {}};
    // The default result is RUN with no error.
    return {};
}

// The defaults quoted here, such as 200 steps, 10 timesteps and seed 42, are plain text that
// repeats the initial values in CliConfig, so a change to one needs the same change to the other.
// The escaped bytes in the title are a UTF-8 dash.
std::string usage_text(const std::string& p) {
    return "tonewright \xE2\x80\x94 Text-to-Speech Synthesis\n"
           "\n"
           "Usage: " + p + " [options] <BaseLM.gguf> <Acoustic.gguf>\n"
           "\n"
           "Required:\n"
           "  <BaseLM.gguf>        Path to VoxCPM2-BaseLM GGUF file\n"
           "  <Acoustic.gguf>      Path to VoxCPM2-Acoustic GGUF file\n"
           "\n"
           "Options:\n"
           "  -t, --text TEXT      Input text to synthesize\n"
           "  -o, --output PATH    Output WAV file path (default: output.wav)\n"
           "  -r, --reference PATH Reference WAV for voice cloning\n"
           "  --prompt-wav PATH    Prompt WAV for ultimate cloning\n"
           "  --prompt-text TEXT   Transcript of prompt WAV for ultimate cloning\n"
           "  --stream             Streaming mode (output chunks as they arrive)\n"
           "  --steps N            Max decode steps (default: 200)\n"
           "  --timesteps N        CFM inference timesteps (default: 10)\n"
           "  --cfg F              CFG guidance scale (default: 2.0)\n"
           "  --temperature F      Noise temperature (default: 1.0)\n"
           "  --seed N             Random seed (default: 42)\n"
           "  --cpu                Use CPU backend (default: GPU)\n"
           "  --n-gpu-layers N     Number of layers to offload to GPU (default: all)\n"
           "\n"
           "Examples:\n"
           "  # Basic TTS\n"
           "  " + p + " -t \"Hello, welcome to VoxCPM2.\" base.gguf acoustic.gguf\n"
           "\n"
           "  # Voice design (describe voice in parentheses at start of text)\n"
           "  " + p + " -t \"(A young woman, gentle voice)Hello there!\" base.gguf acoustic.gguf\n"
           "\n"
           "  # Voice cloning\n"
           "  " + p + " -t \"Cloned voice text.\" -r speaker.wav base.gguf acoustic.gguf\n"
           "\n";
}
