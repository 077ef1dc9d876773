// The generation entry points: plain, clone and continuation, each whole or streamed chunk by chunk.
#include "voxcpm2_runtime.h"

namespace {

// Ends the audio VAE's streaming pass on every path out of a streamed generation.
struct StreamPass {
    // Not owned: the guard is a local of a runtime method and the model is a member of that
    // runtime, so the reference stays valid.
    AudioVAEModel& vae;
    ~StreamPass() { vae.stream_end(); }
};

}  // namespace

std::vector<int32_t> VoxCPM2Runtime::tokenize_for_generation(const std::string& text) {
    std::vector<int32_t> tokens = tokenize_text(text, false, true);
    // A message already recorded is kept; this general one only fills the gap when there is none.
    if (tokens.empty() && last_error.empty()) fail("text tokenization produced no tokens");
    return tokens;
}

std::vector<float> VoxCPM2Runtime::generate(const std::string& text, const VoxCPM2GenerateParams& params) {
    const std::vector<int32_t> tokens = tokenize_for_generation(text);
    // Stops here on empty tokens, because generate_tokens clears the last error and would wipe out
    // the reason for the failure.
    return tokens.empty() ? std::vector<float>{} : generate_tokens(tokens, params);
}

// Leaves the runtime ready to decode: text to tokens, recording to latent features, both into one
// prompt, then the prefill. The text goes first, so a text that gives no tokens fails before the
// audio is encoded.
bool VoxCPM2Runtime::prefill_clone(const std::string& text, const std::vector<float>& reference_wav,
                                   const VoxCPM2GenerateParams& params) {
    const std::vector<int32_t> tokens = tokenize_for_generation(text);
    if (tokens.empty()) return false;
    const std::vector<float> feat = encode_reference_audio(reference_wav, params.reference_sample_rate);
    if (feat.empty()) return false;
    VoxCPM2PrefillInputs inputs;
    if (!build_reference_prefill_inputs(tokens, feat, params.append_audio_start, inputs)) return false;
    if (params.seed != 0) reseed(uint32_t(params.seed));
    return prefill(inputs);
}

// The transcript and the new text are one run of text: joined without a separator.
bool VoxCPM2Runtime::prefill_continuation(const std::string& text, const std::string& prompt_text,
                                          const std::vector<float>& prompt_wav, const VoxCPM2GenerateParams& params) {
    // The transcript comes first. Any space between the two must be in the strings themselves:
    // "One." and "Two." are tokenised as "One.Two.".
    const std::vector<int32_t> tokens = tokenize_for_generation(prompt_text + text);
    if (tokens.empty()) return false;
    const std::vector<float> feat = encode_reference_audio(prompt_wav, params.reference_sample_rate);
    if (feat.empty()) return false;
    VoxCPM2PrefillInputs inputs;
    if (!build_continuation_prefill_inputs(tokens, feat, params.append_audio_start, inputs)) return false;
    if (params.seed != 0) reseed(uint32_t(params.seed));
    return prefill(inputs);
}

// Needs a successful prefill. It uses max_steps as given, without the limit by text length that
// generate_tokens applies, and returns no samples if the loop ended on an error.
std::vector<float> VoxCPM2Runtime::decode_ready_state(const VoxCPM2GenerateParams& params) {
    decode_loop(params, nullptr);
    return last_error.empty() ? decode_pool_range_to_waveform(0, -1, params.sample_rate) : std::vector<float>{};
}

std::vector<float> VoxCPM2Runtime::generate_with_clone(const std::string& text, const std::vector<float>& reference_wav,
                                                       const VoxCPM2GenerateParams& params) {
    // A failed prefill skips decoding, so its error message stays in place; each decode step would
    // clear it.
    return prefill_clone(text, reference_wav, params) ? decode_ready_state(params) : std::vector<float>{};
}

std::vector<float> VoxCPM2Runtime::generate_with_continuation(const std::string& text, const std::string& prompt_text,
                                                              const std::vector<float>& prompt_wav,
                                                              const VoxCPM2GenerateParams& params) {
    return prefill_continuation(text, prompt_text, prompt_wav, params) ? decode_ready_state(params)
                                                                       : std::vector<float>{};
}

// Unlike generate_tokens, it does not lower max_steps to suit the text length, so without a stop
// the stream runs for the full number of steps.
bool VoxCPM2Runtime::generate_tokens_streaming(const std::vector<int32_t>& tokens,
                                               const VoxCPM2StreamCallback& callback,
                                               const VoxCPM2GenerateParams& params) {
    clear_error();
    if (params.seed != 0) reseed(uint32_t(params.seed));
    return prefill_tokens(with_audio_start(tokens, params.append_audio_start)) &&
           decode_streaming_from_ready_state(params, callback);
}

bool VoxCPM2Runtime::generate_streaming(const std::string& text, const VoxCPM2StreamCallback& callback,
                                        const VoxCPM2GenerateParams& params) {
    const std::vector<int32_t> tokens = tokenize_for_generation(text);
    return !tokens.empty() && generate_tokens_streaming(tokens, callback, params);
}

bool VoxCPM2Runtime::generate_with_clone_streaming(const std::string& text, const std::vector<float>& reference_wav,
                                                   const VoxCPM2StreamCallback& callback,
                                                   const VoxCPM2GenerateParams& params) {
    return prefill_clone(text, reference_wav, params) && decode_streaming_from_ready_state(params, callback);
}

bool VoxCPM2Runtime::generate_with_continuation_streaming(const std::string& text, const std::string& prompt_text,
                                                          const std::vector<float>& prompt_wav,
                                                          const VoxCPM2StreamCallback& callback,
                                                          const VoxCPM2GenerateParams& params) {
    return prefill_continuation(text, prompt_text, prompt_wav, params) &&
           decode_streaming_from_ready_state(params, callback);
}

// Decodes each patch to samples as soon as it is made, instead of reading the pool at the end.
// Returns true when the stream stops by itself, uses up its steps or is ended by the callback, and
// false on an error.
bool VoxCPM2Runtime::decode_streaming_from_ready_state(const VoxCPM2GenerateParams& params,
                                                       const VoxCPM2StreamCallback& callback) {
    // The check after the loop reads the last error, so an old message must not survive to that
    // point.
    clear_error();
    if (!initialized || !prefilled) return fail("streaming decode requires initialized runtime and successful prefill");
    if (!audio_vae.stream_begin()) return fail("failed to start AudioVAE streaming decode");
    // Created only after stream_begin has succeeded, so a pass that failed to start is not ended.
    const StreamPass pass{audio_vae};
    for (int i = 0; i < params.max_steps; ++i) {
        const VoxCPM2DecodeStepResult step = decode_step(params);
        // A failed step leaves the loop, and the error check below turns it into a false return.
        if (step.patch.empty()) break;
        const std::vector<float> chunk = decode_patch_streaming(step.patch, params.sample_rate);
        if (chunk.empty()) break;
        // The same rule as in decode_loop. The flag is worked out before delivery, so the stopping
        // step's samples are sent and marked as the last.
        const bool final_chunk = params.use_stop_predictor && i > params.min_len && step.stop;
        // A callback that returns false ends the stream early, which counts as success. An empty
        // callback is allowed.
        if (callback && !callback(chunk, final_chunk)) return true;
        if (final_chunk) return true;
    }
    // Tells a loop left on an error from one that used up its steps.
    if (!last_error.empty()) return false;
    // Reached when the steps ran out and no chunk was marked as the last. With max_steps = 50 and
    // no stop, the callback gets 50 chunks flagged false, then this empty one flagged true, so
    // receivers must accept a chunk with no samples. Its answer is ignored because nothing
    // follows.
    if (callback) callback({}, true);
    return true;
}
