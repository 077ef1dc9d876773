// The synthesis runtime: owns the whole speech model (the base language model and every acoustic
// component on one backend), the state of one generation, the tokeniser tables, the noise generator
// and the last error. Text goes in, 32-bit float samples come out, whole or chunk by chunk.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "minicpm_lm.h"
#include "tensor/backend.h"
#include "tensor/tensor.h"
#include "token_embedding_table.h"
#include "voxcpm2_graph_utils.h"
#include "voxcpm2_audiovae.h"
#include "voxcpm2_cfm.h"
#include "voxcpm2_components.h"
#include "voxcpm2_fsq.h"
#include "voxcpm2_localenc.h"
#include "voxcpm2_locdit.h"
#include "voxcpm2_residual_lm.h"
#include "voxcpm2_text_tokenizer.h"

// The settings of one generation.
struct VoxCPM2GenerateParams {
    int32_t max_steps = 200;  // plain non-streaming generation lowers 200 or more to 3 per text token + 15
    int32_t min_len = 2;      // a stop counts only at step indices above this
    int32_t timesteps = 10;
    float cfg = 2.0f;
    float temperature = 1.0f;
    int32_t sample_rate = 48000;
    int32_t reference_sample_rate = 0;  // 0: the recording already is at the audio VAE's input rate
    int32_t seed = 42;                  // 0: the noise generator is never reseeded
    bool use_stop_predictor = true;
    bool append_audio_start = true;
};

// A prompt: one token id per position, text or latent audio patch.
struct VoxCPM2PrefillInputs {
    std::vector<int32_t> token_ids;  // 0 at audio positions
    std::vector<int32_t> text_mask;  // empty: every position is text
    std::vector<int32_t> feat_mask;  // empty: no position is audio
    std::vector<float> audio_feat;   // one patch of patch_size x feat_dim per position, zeros at text
};

struct VoxCPM2DecodeStepResult {
    std::vector<float> patch;      // empty when the step failed
    std::vector<float> embedding;  // the patch in the base model's space, before the embedding scale
    std::array<float, 2> stop_logits = {0.0f, 0.0f};
    bool stop = false;
    int32_t position = 0;
};

// Receives each chunk of samples and whether it is the last; false ends the generation early.
using VoxCPM2StreamCallback = std::function<bool(const std::vector<float>&, bool)>;
using VoxCPM2DecodeObserver = std::function<void(const VoxCPM2DecodeStepResult&)>;

class VoxCPM2Runtime {
public:
    // The first half of a decode step, built once and replayed while timesteps and guidance stay.
    struct CachedDecodeFrontHalfGraph {
        tensor::Context* ctx = nullptr;
        tensor::Graph* graph = nullptr;
        tensor::Gallocr* galloc = nullptr;
        tensor::Tensor* noise = nullptr;            // [feat_dim, patch_size]
        tensor::Tensor* lm_hidden = nullptr;        // [hidden]
        tensor::Tensor* residual_hidden = nullptr;  // [hidden]
        tensor::Tensor* prev_patch = nullptr;       // [feat_dim, patch_size]
        tensor::Tensor* patch = nullptr;
        tensor::Tensor* embedding = nullptr;
        tensor::Tensor* stop_logits = nullptr;
        int32_t timesteps = 0;
        float cfg = 0.0f;

        void release();
    };

    VoxCPM2Runtime();
    ~VoxCPM2Runtime();
    VoxCPM2Runtime(const VoxCPM2Runtime&) = delete;
    VoxCPM2Runtime& operator=(const VoxCPM2Runtime&) = delete;

    // Lifecycle.
    bool init(const std::string& base_model_path, const std::string& acoustic_model_path, int32_t n_gpu_layers,
              bool use_gpu);
    void free();
    void reset_state();
    void set_n_threads(int n);
    const std::string& get_last_error() const { return last_error; }
    // The audio VAE's input and output sample rates.
    std::pair<int32_t, int32_t> audio_vae_sample_rates() const;
    // The rate of the samples a decode asked for `sample_rate` produces: that rate when at least 1,
    // else the configured output rate, else the input rate.
    int32_t output_rate(int sample_rate) const;

    // Generation entry points: samples (empty on failure) or success.
    std::vector<float> generate(const std::string& text, const VoxCPM2GenerateParams& params);
    std::vector<float> generate_with_clone(const std::string& text, const std::vector<float>& reference_wav,
                                           const VoxCPM2GenerateParams& params);
    std::vector<float> generate_with_continuation(const std::string& text, const std::string& prompt_text,
                                                  const std::vector<float>& prompt_wav,
                                                  const VoxCPM2GenerateParams& params);
    bool generate_streaming(const std::string& text, const VoxCPM2StreamCallback& callback,
                            const VoxCPM2GenerateParams& params);
    bool generate_with_clone_streaming(const std::string& text, const std::vector<float>& reference_wav,
                                       const VoxCPM2StreamCallback& callback, const VoxCPM2GenerateParams& params);
    bool generate_with_continuation_streaming(const std::string& text, const std::string& prompt_text,
                                              const std::vector<float>& prompt_wav,
                                              const VoxCPM2StreamCallback& callback,
                                              const VoxCPM2GenerateParams& params);
    std::vector<float> generate_tokens(const std::vector<int32_t>& tokens, const VoxCPM2GenerateParams& params);
    bool generate_tokens_streaming(const std::vector<int32_t>& tokens, const VoxCPM2StreamCallback& callback,
                                   const VoxCPM2GenerateParams& params);

    // Tokenisation.
    std::vector<int32_t> tokenize_text(const std::string& text, bool add_special, bool parse_special);
    std::vector<int32_t> expand_multichar_cjk_tokens(const std::vector<int32_t>& ids) const;

    // Prefill.
    bool prefill_tokens(const std::vector<int32_t>& tokens);
    bool build_reference_prefill_inputs(const std::vector<int32_t>& text_tokens,
                                        const std::vector<float>& reference_feat, bool append_audio_start,
                                        VoxCPM2PrefillInputs& inputs);
    bool build_continuation_prefill_inputs(const std::vector<int32_t>& text_tokens,
                                           const std::vector<float>& prompt_feat, bool append_audio_start,
                                           VoxCPM2PrefillInputs& inputs);
    bool prefill(const VoxCPM2PrefillInputs& inputs);

    // One-shot graphs over n positions; empty on any failure, without touching the last error.
    std::vector<float> run_locenc_sequence(const std::vector<float>& audio_feat, int n);
    std::vector<float> run_enc_to_lm(const std::vector<float>& x, int n);
    std::vector<float> run_fsq(const std::vector<float>& x, int n);
    std::vector<float> run_residual_fusion(const std::vector<float>& a, const std::vector<float>& b, int n);

    // Decoding.
    VoxCPM2DecodeStepResult decode_step(const VoxCPM2GenerateParams& params);
    VoxCPM2DecodeStepResult decode_step(const std::vector<float>& noise, const VoxCPM2GenerateParams& params);
    bool run_decode_front_half(const std::vector<float>& noise, const VoxCPM2GenerateParams& params,
                               VoxCPM2DecodeStepResult& result);
    bool ensure_decode_front_half_graph(int timesteps, float cfg);
    void decode_loop(const VoxCPM2GenerateParams& params, const VoxCPM2DecodeObserver& observer = nullptr);
    std::vector<float> random_noise();

    // Audio.
    std::vector<float> encode_reference_audio(const std::vector<float>& samples, int sample_rate);
    std::vector<float> decode_pool_range_to_waveform(int start, int end, int sample_rate);
    std::vector<float> decode_to_waveform(int sample_rate);
    std::vector<float> decode_patch_streaming(const std::vector<float>& patch, int sample_rate);
    bool decode_streaming_from_ready_state(const VoxCPM2GenerateParams& params, const VoxCPM2StreamCallback& callback);

    // Failures: the message becomes the last error and is logged once as "VoxCPM2Runtime: <message>".
    bool fail(const std::string& message);
    void clear_error() { last_error.clear(); }

    MiniCPMLM base_lm;
    VoxCPM2ResidualLM residual_lm;
    LocEncModel locenc;
    LocDiTModel locdit;
    UnifiedCFMSolver cfm;
    FSQModule fsq;
    AudioVAEModel audio_vae;
    VoxCPM2Projections projections;
    StopTokenPredictor stop_predictor;
    VoxCPM2TokenEmbeddingTable token_table;
    std::vector<float> lm_hidden;
    std::vector<float> residual_hidden;
    std::vector<float> prev_patch;
    std::vector<std::vector<float>> output_pool;
    int32_t position = 0;
    int32_t step_count = 0;
    tensor::Backend* backend = nullptr;
    bool initialized = false;
    bool prefilled = false;
    float embedding_scale = 12.0f;
    // A long prompt runs piece by piece, so that its memory is that of one piece beside the caches:
    // positions per piece through the local encoder and both language models, and latent patches per
    // window of the audio VAE's encoder.
    int32_t prefill_piece = 256;
    int32_t encode_window = 32;
    std::string last_error;
    std::mt19937 rng;
    VoxCPM2TextTokenizer text_tokenizer;  // its tables and the tokenizer-enabled flag
    CachedDecodeFrontHalfGraph decode_graph;

private:
    // A prompt's text and audio masks, one entry per position.
    struct PrefillMasks {
        const std::vector<int32_t>& text;
        const std::vector<int32_t>& feat;
    };

    // One-token graphs run on every decode step and share this memory; longer ones share the memory
    // that a prefill hands back when it ends.
    StepAllocator& graph_memory(int n_tokens) { return n_tokens == 1 ? step_memory_ : prompt_memory_; }
    int64_t patch_values() const { return int64_t(locenc.config.feat_dim) * locenc.config.patch_size; }
    // Positions both language models' caches can hold.
    int32_t cache_limit() const;
    bool load_acoustic_components(const std::string& path);
    bool check_acoustic_widths();
    // False when a scale key holds a value out of range.
    bool read_embedding_scale(const tensor::GgufContext* gguf);
    // The token table, the text tokenizer and the embedding scale, from the base file's metadata.
    bool load_base_tables(const std::string& path);
    void clear_decode_state();
    void reseed(uint32_t seed) { rng.seed(seed); }
    std::vector<int32_t> with_audio_start(const std::vector<int32_t>& tokens, bool append) const;
    std::vector<int32_t> tokenize_for_generation(const std::string& text);
    bool build_prompt_prefill_inputs(const std::vector<int32_t>& text_tokens, const std::vector<float>& feat,
                                     bool append_audio_start, bool audio_first, const char* what,
                                     VoxCPM2PrefillInputs& inputs);
    bool prefill_range(const VoxCPM2PrefillInputs& inputs, const PrefillMasks& masks, size_t first, size_t end);
    bool embed_prefill_inputs(const VoxCPM2PrefillInputs& inputs, const PrefillMasks& masks, size_t first, size_t end,
                              std::vector<float>& embeds, std::vector<float>& audio_embeds);
    bool prefill_clone(const std::string& text, const std::vector<float>& reference_wav,
                       const VoxCPM2GenerateParams& params);
    bool prefill_continuation(const std::string& text, const std::string& prompt_text,
                              const std::vector<float>& prompt_wav, const VoxCPM2GenerateParams& params);
    std::vector<float> decode_ready_state(const VoxCPM2GenerateParams& params);
    bool advance_language_models(VoxCPM2DecodeStepResult& result);
    // n samples at the encoder's input rate to latent frames [frames, feat_dim] (feat_dim fastest).
    std::vector<float> encode_audio_window(const float* samples, int64_t n, StepAllocator& memory);
    std::vector<float> decoder_input(size_t first, size_t end) const;
    // Latents [time, channels] (time fastest) to samples; a streaming chunk carries the decoder's
    // causal-convolution state on to the next one.
    std::vector<float> run_audio_vae_decoder(const std::vector<float>& latents, int64_t frames, int rate,
                                             bool streaming);
    std::vector<float> fail_samples(const std::string& message);

    StepAllocator step_memory_;
    StepAllocator prompt_memory_;   // the prefill's graphs over several positions
    StepAllocator decoder_memory_;  // the audio VAE decoder's graphs
};
