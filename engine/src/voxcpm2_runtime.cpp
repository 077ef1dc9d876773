// The runtime's life cycle: loading both model files, the last error, resetting and releasing.
#include <algorithm>

#include "lm/common_log.h"
#include "tensor/gguf.h"
#include "voxcpm2_runtime.h"
#include "voxcpm2_setting_ranges.h"

namespace {

constexpr float kDefaultEmbeddingScale = 12.0f;
// Where the base model may keep its embedding scale, in order of preference; 0 means no scaling.
constexpr VoxCPM2SettingRange kEmbeddingScales[] = {
    {"minicpm4.embedding_scale", 0, 1000},
    {"minicpm.embedding_scale", 0, 1000},
    {"llama.embedding_scale", 0, 1000},
};

}  // namespace

// Resetting to a fresh value nulls both pointers, so releasing again, as repeated calls of the
// runtime's free do, cannot free them twice.
void VoxCPM2Runtime::CachedDecodeFrontHalfGraph::release() {
    tensor::gallocr_free(galloc);
    tensor::free(ctx);
    *this = CachedDecodeFrontHalfGraph{};
}

VoxCPM2Runtime::VoxCPM2Runtime() : rng(0) {}

VoxCPM2Runtime::~VoxCPM2Runtime() { free(); }

// Returns false so that a bool method can record, log and leave in one statement; methods with
// other result types call it and return their own empty value.
bool VoxCPM2Runtime::fail(const std::string& message) {
    last_error = message;
    lm::log_err("VoxCPM2Runtime: %s\n", message.c_str());
    return false;
}

// The order matters: the acoustic components need the backend, the base tables read the metadata
// parsed by base_lm, and the width check compares components that are all loaded. After a failure
// initialized stays false, and what was loaded remains until the next init or the destructor calls
// free.
bool VoxCPM2Runtime::init(const std::string& base_model_path, const std::string& acoustic_model_path,
                          int32_t n_gpu_layers, bool use_gpu) {
    free();
    clear_error();
    tensor::backend_load_all();
    if (use_gpu) {
        backend = tensor::backend_init_best();
        if (!backend) lm::log_wrn("VoxCPM2Runtime: no GPU backend found, falling back to CPU\n");
    }
    // Serves both the CPU request and the missing GPU, because free has left backend null.
    if (!backend) backend = tensor::backend_init_by_name("cpu", nullptr);
    if (!backend) return fail("failed to initialize ggml backend");
    lm::log_inf("VoxCPM2Runtime: custom component backend=%s\n", tensor::backend_name(backend));

    if (!base_lm.init(base_model_path, n_gpu_layers)) return fail("failed to initialize BaseLM");
    if (!load_base_tables(base_model_path)) return false;
    if (!load_acoustic_components(acoustic_model_path)) return false;
    if (!check_acoustic_widths()) return false;

    reseed(0);
    initialized = true;
    // Has to follow the loading, since the size of prev_patch comes from the components' settings.
    reset_state();
    lm::log_inf("VoxCPM2Runtime: initialized (embedding_scale=%.3f)\n", double(embedding_scale));
    return true;
}

// The base file's metadata holds the whole vocabulary: its readers here use the language model's
// parse of it instead of parsing the file again.
bool VoxCPM2Runtime::load_base_tables(const std::string& path) {
    // The metadata belongs to the base model and is only borrowed here, so base_lm must already be
    // loaded.
    const tensor::GgufContext* gguf = lm::model_gguf(base_lm.model);
    if (!token_table.load(path, gguf, lm::model_tensor_descriptor(base_lm.model, "token_embd.weight"))) {
        return fail("failed to load BaseLM token embeddings");
    }
    if (token_table.n_embd != base_lm.n_embd) return fail("token embedding size does not match BaseLM hidden size");
    if (!text_tokenizer.build(gguf, base_lm.vocab)) return fail("failed to initialize text tokenizer metadata");
    if (!read_embedding_scale(gguf)) return fail("BaseLM embedding scale is out of range");
    return true;
}

bool VoxCPM2Runtime::read_embedding_scale(const tensor::GgufContext* gguf) {
    embedding_scale = kDefaultEmbeddingScale;
    // The check receives all three keys, not just the one chosen below. Its result is kept until
    // the end so that the search still runs.
    const bool in_range = voxcpm2_settings_in_range(gguf, kEmbeddingScales, "VoxCPM2Runtime");
    bool found = false;
    for (const VoxCPM2SettingRange& scale : kEmbeddingScales) {
        // Without metadata every lookup gives -1 and the default of 12 stays.
        const int64_t id = gguf ? tensor::gguf_find_key(gguf, scale.key) : -1;
        // A key of another type is passed over rather than read as a float. If the first key holds
        // an integer and the second a float, the second one is used.
        if (id >= 0 && tensor::gguf_get_kv_type(gguf, id) == tensor::GgufType::FLOAT32) {
            embedding_scale = tensor::gguf_get_val_f32(gguf, id);
            found = true;
            break;
        }
    }
    if (!found) {
        lm::log_wrn("VoxCPM2Runtime: embedding_scale metadata missing, using %.3f\n", double(kDefaultEmbeddingScale));
    }
    return in_range;
}

bool VoxCPM2Runtime::load_acoustic_components(const std::string& path) {
    if (!fsq.init_from_gguf(path, backend)) return fail("failed to initialize FSQ");
    if (!residual_lm.init_from_gguf(path, backend)) return fail("failed to initialize ResidualLM");
    if (!locenc.init_from_gguf(path, backend)) return fail("failed to initialize LocEnc");
    if (!locdit.init_from_gguf(path, backend)) return fail("failed to initialize LocDiT");
    // The guidance strength starts from the value in the model's settings, so this line must come
    // after locdit has loaded.
    cfm.cfg_value = locdit.config.cfg_rate;
    if (!projections.init_from_gguf(path, backend)) return fail("failed to initialize projections");
    if (!stop_predictor.init_from_gguf(path, backend)) return fail("failed to initialize stop predictor");
    if (!audio_vae.init_from_gguf(path, backend)) return fail("failed to initialize AudioVAE");
    return true;
}

// Each component checks itself; a pair of files that disagree would otherwise only fail at the
// first graph of a generation, with a message that hides the cause.
bool VoxCPM2Runtime::check_acoustic_widths() {
    const int32_t h = base_lm.n_embd;
    if (fsq.config.hidden_size != h || residual_lm.config.hidden_size != h || projections.config.lm_hidden_size != h ||
        stop_predictor.config.hidden_size != h) {
        return fail("acoustic model hidden size does not match BaseLM hidden size");
    }
    const VoxCPM2LocEncConfig& enc = locenc.config;
    // The lower bounds are tested on the encoder alone; the equality tests then extend them to the
    // other components.
    if (enc.feat_dim < 1 || enc.patch_size < 1 || locdit.config.feat_dim != enc.feat_dim ||
        locdit.config.patch_size != enc.patch_size || audio_vae.config.latent_dim != enc.feat_dim ||
        projections.config.dit_hidden_size != enc.transformer.hidden_size) {
        return fail("acoustic components disagree on feat_dim or patch_size");
    }
    return true;
}

// Clears only the state kept by the runtime itself; the key/value caches of both models are left
// to the callers.
void VoxCPM2Runtime::clear_decode_state() {
    lm_hidden.clear();
    residual_hidden.clear();
    // Zeros stand in for the previous patch before the first one exists. The clamp keeps a
    // negative size from turning into a huge size_t.
    prev_patch.assign(size_t(std::max<int64_t>(patch_values(), 0)), 0.0f);
    output_pool.clear();
    position = 0;
    step_count = 0;
    prefilled = false;
}

// Position returns to 0 here, so both caches must be emptied with it, or the next sequence would
// share them with entries of the last one.
void VoxCPM2Runtime::reset_state() {
    clear_decode_state();
    base_lm.clear_kv_cache();
    residual_lm.clear_kv();
}

// Also runs at the start of init and in the destructor, so it must work when nothing or only part
// is loaded. The decode graph and working memories go first, then the components.
void VoxCPM2Runtime::free() {
    decode_graph.release();
    step_memory_.release();
    prompt_memory_.release();
    decoder_memory_.release();
    clear_decode_state();
    base_lm.clear_kv_cache();
    residual_lm.clear_kv();
    audio_vae.free();
    stop_predictor.free();
    projections.free();
    locdit.free();
    locenc.free();
    residual_lm.free();
    fsq.free();
    token_table.free();
    base_lm.free();
    // The backend goes last because the components and memories released above were allocated on
    // it.
    tensor::backend_free(backend);
    backend = nullptr;
    initialized = false;
    prefilled = false;
    text_tokenizer.clear();
    embedding_scale = kDefaultEmbeddingScale;
}

// A count below 1 is ignored. The setting goes to what is loaded at the time and is not
// remembered, so a call before init has no effect.
void VoxCPM2Runtime::set_n_threads(int n) {
    if (n < 1) return;
    if (base_lm.ctx) {
        base_lm.cparams.n_threads = n;
        base_lm.cparams.n_threads_batch = n;
        lm::set_n_threads(base_lm.ctx, n, n);
    }
    // With a GPU backend only the base model's thread count changes.
    if (backend && tensor::backend_is_cpu(backend)) tensor::backend_cpu_set_n_threads(backend, n);
}

std::pair<int32_t, int32_t> VoxCPM2Runtime::audio_vae_sample_rates() const {
    return {audio_vae.config.sample_rate, audio_vae.config.out_sample_rate};
}

// Both models run over the same positions, so the shorter cache sets the limit: a base context of
// 4096 beside 32768 residual positions gives 4096. Without a base context the limit is 0.
int32_t VoxCPM2Runtime::cache_limit() const {
    const int32_t base = base_lm.ctx ? int32_t(lm::n_ctx(base_lm.ctx)) : 0;
    return std::min(base, residual_lm.kv_cache.max_length);
}

// An empty result can mean empty text or a failure; clearing the error on entry lets last_error
// tell them apart.
std::vector<int32_t> VoxCPM2Runtime::tokenize_text(const std::string& text, bool add_special, bool parse_special) {
    clear_error();
    if (!initialized) {
        fail("runtime is not initialized");
        return {};
    }
    std::string error;
    std::vector<int32_t> ids = text_tokenizer.tokenize(base_lm.vocab, text, add_special, parse_special, error);
    // An error is recorded, yet the ids are returned as the tokenizer left them, so callers should
    // look at the error and not just at the list.
    if (!error.empty()) fail(error);
    return ids;
}

std::vector<int32_t> VoxCPM2Runtime::expand_multichar_cjk_tokens(const std::vector<int32_t>& ids) const {
    return text_tokenizer.expand_multichar_cjk_tokens(ids);
}
