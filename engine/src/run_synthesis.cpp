/*
 * Carries one request from its configuration to a WAV file. The entry point logs the settings,
 * initialises the runtime, lets generate choose a mode and gather the samples, then logs
 * statistics and saves the audio. The parameters are filled from the configuration first, and
 * generate adds the recording's rate before it calls the runtime. Failures are logged close to
 * where they occur and end the run with exit status 1, so nothing is saved after a failed
 * generation.
 */
#include "run_synthesis.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>

#include "lm/common_log.h"
#include "tensor/log.h"
#include "voxcpm2_runtime.h"
#include "wav_file.h"

namespace {

// User values are echoed escaped, so none can start a line the studio would recognise.
void log_header(const CliConfig& c) {
    lm::log_inf("tonewright \xE2\x80\x94 Text-to-Speech Synthesis\n");
    lm::log_inf("  BaseLM:   %s\n", tensor::escape_log_value(c.base_lm_path).c_str());
    lm::log_inf("  Acoustic: %s\n", tensor::escape_log_value(c.acoustic_path).c_str());
    lm::log_inf("  Text:     \"%s\"\n", tensor::escape_log_value(c.text).c_str());
    lm::log_inf("  Backend:  %s\n", c.use_gpu ? "GPU" : "CPU");
    lm::log_inf("  Config:   steps=%d timesteps=%d cfg=%.1f temp=%.1f seed=%d\n", c.steps, c.timesteps, double(c.cfg),
                double(c.temperature), c.seed);
}

VoxCPM2GenerateParams params_from(const CliConfig& c) {
    VoxCPM2GenerateParams p;
    p.max_steps = c.steps;
    p.min_len = 2;
    p.timesteps = c.timesteps;
    p.cfg = c.cfg;
    p.temperature = c.temperature;
    p.sample_rate = 48000;
    // Stays 0 in plain mode; generate puts the real rate here once a recording has been loaded.
    p.reference_sample_rate = 0;
    p.seed = c.seed;
    p.use_stop_predictor = true;
    p.append_audio_start = true;
    return p;
}

// Reads a recording; an empty result has already been reported by the reader.
bool load_recording(const std::string& path, std::vector<float>& samples, int& rate, const char* what) {
    samples = load_wav_mono(path, rate);
    if (samples.empty()) {
        lm::log_err("Failed to load %s WAV\n", what);
        return false;
    }
    return true;
}

// What one generation produced. By default ok is false and failure is empty, so returning an
// untouched Outcome after a recording failed to load already counts as a failure.
struct Outcome {
    std::vector<float> samples;
    bool ok = false;
    const char* failure = "";
};

// Chooses continuation, clone or plain, each streaming or not, and generates.
Outcome generate(VoxCPM2Runtime& rt, const CliConfig& c, VoxCPM2GenerateParams& p) {
    Outcome out;
    std::vector<float> collected;
    // Appends the chunks in the order they arrive, so a streamed run ends with one buffer like a
    // direct run and is saved the same way, after the last chunk.
    const auto collect = [&collected](const std::vector<float>& chunk, bool final_chunk) {
        collected.insert(collected.end(), chunk.begin(), chunk.end());
        lm::log_inf("  Chunk: %zu samples%s\n", chunk.size(), final_chunk ? " (final)" : "");
        return true;
    };
    // Settles the outcome for both styles of call. A streamed run takes the collected chunks and
    // trusts the runtime's flag, so it may succeed with no samples; a direct run ignores the flag
    // and succeeds only if it returned samples. The failure text is stored either way but read
    // only when ok is false.
    const auto finish = [&](bool streamed_ok, std::vector<float> direct, const char* failure) {
        out.samples = c.stream ? std::move(collected) : std::move(direct);
        out.ok = c.stream ? streamed_ok : !out.samples.empty();
        out.failure = failure;
    };
    std::vector<float> recording;
    int rate = 0;
    // Continuation needs both the prompt recording and its text, and wins over a reference
    // recording. With only one of the two set, the choice falls through to cloning if there is a
    // reference, else to plain generation.
    if (!c.prompt_wav.empty() && !c.prompt_text.empty()) {
        lm::log_inf("Loading prompt WAV: %s\n", tensor::escape_log_value(c.prompt_wav).c_str());
        lm::log_inf("  Prompt text: \"%s\"\n", tensor::escape_log_value(c.prompt_text).c_str());
        if (!load_recording(c.prompt_wav, recording, rate, "prompt")) return out;
        lm::log_inf("  Prompt: %.2fs, %d Hz\n", double(recording.size()) / rate, rate);
        // The samples are passed on at the file's own rate, so p must carry that rate before
        // either call below.
        p.reference_sample_rate = rate;
        if (c.stream) {
            lm::log_inf("Generating (continuation streaming)...\n");
            // The runtime call is an argument of finish, so it has already filled collected by the
            // time finish moves that buffer out.
            finish(rt.generate_with_continuation_streaming(c.text, c.prompt_text, recording, collect, p), {},
                   "Continuation streaming failed");
        } else {
            finish(false, rt.generate_with_continuation(c.text, c.prompt_text, recording, p),
                   "Continuation cloning failed");
        }
    } else if (!c.reference_wav.empty()) {
        lm::log_inf("Loading reference WAV: %s\n", tensor::escape_log_value(c.reference_wav).c_str());
        if (!load_recording(c.reference_wav, recording, rate, "reference")) return out;
        lm::log_inf("  Reference: %.2fs, %d Hz\n", double(recording.size()) / rate, rate);
        p.reference_sample_rate = rate;
        if (c.stream) {
            lm::log_inf("Generating (clone streaming)...\n");
            finish(rt.generate_with_clone_streaming(c.text, recording, collect, p), {}, "Clone streaming failed");
        } else {
            finish(false, rt.generate_with_clone(c.text, recording, p), "Voice cloning failed");
        }
    } else if (c.stream) {
        lm::log_inf("Generating (streaming)...\n");
        finish(rt.generate_streaming(c.text, collect, p), {}, "Generation failed");
    } else {
        lm::log_inf("Generating...\n");
        finish(false, rt.generate(c.text, p), "Generation failed");
    }
    // Reached only after a runtime call; a recording that failed to load has returned earlier with
    // its own error lines.
    if (!out.ok) lm::log_err("%s: %s\n", out.failure, rt.get_last_error().c_str());
    return out;
}

// Logs level and speed. RTF is the time spent divided by the audio's duration: 5 s of work for 10
// s of audio gives 0.5, and values below 1 are faster than playback. Empty audio logs an RMS and
// an RTF of 0 instead of dividing by zero.
void log_statistics(const std::vector<float>& samples, int rate, double seconds) {
    double peak = 0.0, sum = 0.0;
    for (float s : samples) {
        peak = std::max(peak, std::fabs(double(s)));
        sum += double(s * s);
    }
    const double rms = samples.empty() ? 0.0 : std::sqrt(sum / double(samples.size()));
    const double duration = double(samples.size()) / rate;
    lm::log_inf("Audio: %.2fs, %zu samples, %d Hz, RMS=%.3f, peak=%.3f\n", duration, samples.size(), rate, rms, peak);
    lm::log_inf("Elapsed: %.3fs, RTF=%.3f\n", seconds, duration > 0.0 ? seconds / duration : 0.0);
}

// Writes the file and its line; false when it failed.
bool save(const std::string& path, const std::vector<float>& samples, int rate) {
    const FileWriteResult result = write_wav_mono(path, samples, rate);
    const std::string shown = tensor::escape_log_value(path);
    switch (result.status) {
        case FileWriteStatus::OK: lm::log_inf("WAV saved: %s\n", shown.c_str()); return true;
        case FileWriteStatus::CANNOT_CREATE:
            lm::log_err("Cannot create: %s: %s\n", shown.c_str(), std::strerror(result.error));
            return false;
        case FileWriteStatus::WRITE_FAILED:
            lm::log_err("Cannot write: %s: %s\n", shown.c_str(), std::strerror(result.error));
            return false;
    }
    // Each enumerator returns inside the switch; this covers a status outside the enumeration.
    return false;
}

}  // namespace

int run_synthesis(const CliConfig& config) {
    log_header(config);
    auto runtime = std::make_unique<VoxCPM2Runtime>();
    if (!runtime->init(config.base_lm_path, config.acoustic_path, config.n_gpu_layers, config.use_gpu)) {
        lm::log_err("Failed to initialize VoxCPM2 runtime: %s\n", runtime->get_last_error().c_str());
        return 1;
    }
    VoxCPM2GenerateParams params = params_from(config);
    // The clock starts after initialisation, so the elapsed time and RTF leave out model loading
    // but include reading the recording.
    const auto start = std::chrono::steady_clock::now();
    const Outcome outcome = generate(*runtime, config, params);
    if (!outcome.ok) return 1;
    const auto end = std::chrono::steady_clock::now();
    // The rate comes from the runtime, not straight from the request, and the statistics and the
    // file must use the same one, or the logged duration would not match the audio.
    const int rate = runtime->output_rate(params.sample_rate);
    log_statistics(outcome.samples, rate,
                   double(std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count()) / 1e9);
    return save(config.output_path, outcome.samples, rate) ? 0 : 1;
}
