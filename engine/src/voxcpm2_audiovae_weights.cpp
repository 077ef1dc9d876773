// The audio VAE's configuration, the loading and checking of its weights, and its lifetime.
#include <algorithm>
#include <cstdint>
#include <string>

#include "lm/common_log.h"
#include "voxcpm2_audiovae.h"
#include "voxcpm2_setting_ranges.h"

namespace {

const std::string kPrefix = "audio_vae.";
// get_optional adds or strips this, so a tensor is found under either spelling.
const std::string kSuffix = ".weight";
// Samples per latent frame, on either side: a bound that keeps every length computed from it small.
constexpr int32_t kMaxHopLength = 65536;

// Saturates, so a hostile rate list cannot overflow.
int32_t product(const std::vector<int32_t>& rates) {
    // After each clamp p fits 32 bits, so the next 64-bit product cannot overflow. An empty list
    // gives 1.
    int64_t p = 1;
    for (int32_t r : rates) p = std::clamp<int64_t>(p * r, INT32_MIN, INT32_MAX);
    return int32_t(p);
}

bool all_positive(const std::vector<int32_t>& rates) {
    return std::all_of(rates.begin(), rates.end(), [](int32_t r) { return r > 0; });
}

// The length is tested first, because the subtraction would wrap around for an s shorter than end.
bool ends_with(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Checked against the file before bind_from_store copies any setting. A range limits each rate
// alone, so validate_weights still has to bound the product: three rates of 64 make 262144, above
// kMaxHopLength.
constexpr VoxCPM2SettingRange kSettings[] = {
    {"voxcpm.audiovae.encoder_dim", 1, 65536},
    {"voxcpm.audiovae.latent_dim", 1, 4096},
    {"voxcpm.audiovae.decoder_dim", 1, 65536},
    {"voxcpm.audiovae.sample_rate", 8000, 192000},
    {"voxcpm.audiovae.out_sample_rate", 8000, 192000, 0, true},  // 0: the input rate
    {"voxcpm.audiovae.encoder_rates", 1, 64, 16},
    {"voxcpm.audiovae.decoder_rates", 1, 64, 16},
    {"voxcpm.audiovae.sr_bin_boundaries", 1, 1000000, 64},
};

// block_entry treats any type other than "add" as scale and bias, so an unknown name has to be
// stopped by this list.
bool known_cond_type(const std::string& t) { return t == "scale_bias" || t == "scale_bias_init" || t == "add"; }

}  // namespace

// Input samples per latent frame: encoder rates 2, 5, 8 and 8 would give 640.
int32_t VoxCPM2AudioVAEConfig::hop_length() const { return product(encoder_rates); }

// Output samples per latent frame. It may differ from hop_length, since the decoder has its own
// rates.
int32_t VoxCPM2AudioVAEConfig::decode_hop_length() const { return product(decoder_rates); }

// The index of the first boundary not below rate, or the boundary count when rate exceeds them
// all. With boundaries 20000, 30000 and 40000, a rate of 16000 gives 0, 30000 gives 1 and 48000
// gives 3. The embeddings therefore need one row more than there are boundaries, and the
// boundaries must ascend.
int32_t VoxCPM2AudioVAEConfig::sample_rate_bucket(int32_t rate) const {
    for (size_t i = 0; i < sr_bin_boundaries.size(); ++i) {
        if (sr_bin_boundaries[i] >= rate) return int32_t(i);
    }
    return int32_t(sr_bin_boundaries.size());
}

// Tries the name as given, then without a trailing ".weight", or with one added if the name
// contains none: "0.alpha" is retried as "0.alpha.weight". A miss returns null without logging,
// because the sample-rate conditions may rightly be absent.
tensor::Tensor* AudioVAEModel::get_optional(const std::string& name) const {
    if (!store) return nullptr;
    if (tensor::Tensor* t = store->get(name)) return t;
    if (ends_with(name, kSuffix)) return store->get(name.substr(0, name.size() - kSuffix.size()));
    if (name.find(kSuffix) == std::string::npos) return store->get(name + kSuffix);
    return nullptr;
}

// Logs a miss but lets the caller go on, so one load can report several missing tensors.
tensor::Tensor* AudioVAEModel::get_required(const std::string& name) const {
    tensor::Tensor* t = get_optional(name);
    if (!t) lm::log_err("AudioVAEModel: missing tensor %s\n", name.c_str());
    return t;
}

bool AudioVAEModel::init_from_gguf(const std::string& acoustic_path, tensor::Backend* backend_in) {
    free();
    if (!backend_in) {
        lm::log_err("AudioVAEModel: backend is null\n");
        return false;
    }
    // Set after free(), which resets it, and before the load, which needs it.
    backend = backend_in;
    store = std::make_unique<VoxCPM2GGUFWeightStore>();
    if (!store->load(acoustic_path, backend, {kPrefix}) || !bind_from_store()) {
        // Drops the store together with the pointers already taken from it, so a failed load
        // leaves an empty model.
        free();
        return false;
    }
    const VoxCPM2AudioVAEConfig& c = config;
    lm::log_inf("AudioVAEModel: loaded enc_dim=%d dec_dim=%d latent=%d sr=%d out_sr=%d enc_blocks=%d dec_blocks=%d\n",
                c.encoder_dim, c.decoder_dim, c.latent_dim, c.sample_rate,
                c.out_sample_rate > 0 ? c.out_sample_rate : c.sample_rate, int(c.encoder_rates.size()),
                int(c.decoder_rates.size()));
    return true;
}

// The order matters: ranges are checked before values are copied, the rate lists must be known
// before the weights because their lengths set the block counts, and validation reads what both
// loaders bound.
bool AudioVAEModel::bind_from_store() {
    if (!voxcpm2_settings_in_range(store->gguf, kSettings, "AudioVAEModel")) return false;
    const std::string k = "voxcpm.audiovae.";
    store->get_u32(k + "encoder_dim", config.encoder_dim);
    store->get_u32(k + "latent_dim", config.latent_dim);
    store->get_u32(k + "decoder_dim", config.decoder_dim);
    store->get_u32(k + "sample_rate", config.sample_rate);
    store->get_u32(k + "out_sample_rate", config.out_sample_rate);
    store->get_i32_array(k + "encoder_rates", config.encoder_rates);
    store->get_i32_array(k + "decoder_rates", config.decoder_rates);
    store->get_i32_array(k + "sr_bin_boundaries", config.sr_bin_boundaries);
    store->get_string(k + "cond_type", config.cond_type);
    return load_encoder_weights() && load_decoder_weights() && validate_weights();
}

// A unit's numbered children are snake, depthwise convolution, snake, pointwise convolution. All
// six are looked up before the result is formed, so each missing one is logged.
bool AudioVAEModel::load_residual_unit(const std::string& unit, VoxCPM2AudioVAEResidualUnitWeights& w) const {
    w.alpha1 = get_required(unit + "0.alpha");
    w.dw_weight = get_required(unit + "1.weight");
    w.dw_bias = get_required(unit + "1.bias");
    w.alpha2 = get_required(unit + "2.alpha");
    w.pw_weight = get_required(unit + "3.weight");
    w.pw_bias = get_required(unit + "3.bias");
    return w.alpha1 && w.dw_weight && w.dw_bias && w.alpha2 && w.pw_weight && w.pw_bias;
}

bool AudioVAEModel::load_encoder_weights() {
    VoxCPM2AudioVAEWeights& w = weights;
    w.enc_in_weight = get_required("audio_vae.encoder.block.0.weight");
    w.enc_in_bias = get_required("audio_vae.encoder.block.0.bias");
    w.fc_mu_weight = get_required("audio_vae.encoder.fc_mu.weight");
    w.fc_mu_bias = get_required("audio_vae.encoder.fc_mu.bias");
    bool ok = w.enc_in_weight && w.enc_in_bias && w.fc_mu_weight && w.fc_mu_bias;
    w.encoder_blocks.resize(config.encoder_rates.size());
    // Block i is number i + 1 in the file, since number 0 is the input convolution. Inside a
    // block, children 0 to 2 are the residual units, 3 is the snake and 4 the downsampling
    // convolution.
    for (size_t i = 0; i < w.encoder_blocks.size(); ++i) {
        VoxCPM2AudioVAEEncoderBlockWeights& b = w.encoder_blocks[i];
        const std::string block = "audio_vae.encoder.block." + std::to_string(i + 1) + ".block.";
        // The call stands before ok, so an earlier miss does not short-circuit it and its own
        // missing tensors are still logged.
        for (int u = 0; u < 3; ++u) ok = load_residual_unit(block + std::to_string(u) + ".block.", b.res[u]) && ok;
        b.alpha = get_required(block + "3.alpha");
        b.conv_weight = get_required(block + "4.weight");
        b.conv_bias = get_required(block + "4.bias");
        ok = ok && b.alpha && b.conv_weight && b.conv_bias;
    }
    return ok;
}

// In the file's numbering 0 and 1 are the input convolutions, the n blocks follow from 2, and the
// final snake and convolution come after them. With four rates the blocks are 2 to 5, the snake 6
// and the convolution 7.
bool AudioVAEModel::load_decoder_weights() {
    VoxCPM2AudioVAEWeights& w = weights;
    const std::string model = "audio_vae.decoder.model.";
    const size_t n = config.decoder_rates.size();
    w.dec_in_dw_weight = get_required(model + "0.weight");
    w.dec_in_dw_bias = get_required(model + "0.bias");
    w.dec_in_pw_weight = get_required(model + "1.weight");
    w.dec_in_pw_bias = get_required(model + "1.bias");
    w.final_alpha = get_required(model + std::to_string(n + 2) + ".alpha");
    w.final_weight = get_required(model + std::to_string(n + 3) + ".weight");
    w.final_bias = get_required(model + std::to_string(n + 3) + ".bias");
    bool ok = w.dec_in_dw_weight && w.dec_in_dw_bias && w.dec_in_pw_weight && w.dec_in_pw_bias && w.final_alpha &&
              w.final_weight && w.final_bias;
    w.decoder_blocks.resize(n);
    for (size_t i = 0; i < n; ++i) {
        VoxCPM2AudioVAEDecoderBlockWeights& b = w.decoder_blocks[i];
        const std::string number = std::to_string(i + 2);
        const std::string cond = "audio_vae.decoder.sr_cond_model." + number + ".";
        // These six do not count towards ok, as a decoder may have no condition;
        // validate_sample_rate_conditions judges whether those present can be used.
        b.sr_cond.scale_embed = get_optional(cond + "scale_embed.weight");
        b.sr_cond.bias_embed = get_optional(cond + "bias_embed.weight");
        b.sr_cond.cond_embed = get_optional(cond + "cond_embed.weight");
        b.sr_cond.out_snake_alpha = get_optional(cond + "out_layer.0.alpha");
        b.sr_cond.out_conv_weight = get_optional(cond + "out_layer.1.weight");
        b.sr_cond.out_conv_bias = get_optional(cond + "out_layer.1.bias");
        const std::string block = model + number + ".block.";
        b.alpha = get_required(block + "0.alpha");
        b.up_weight = get_required(block + "1.weight");
        b.up_bias = get_required(block + "1.bias");
        ok = ok && b.alpha && b.up_weight && b.up_bias;
        for (int u = 0; u < 3; ++u) ok = load_residual_unit(block + std::to_string(u + 2) + ".block.", b.res[u]) && ok;
    }
    return ok;
}

// A decoder that would need a condition form we cannot build is refused before any graph exists.
bool AudioVAEModel::validate_sample_rate_conditions() const {
    const std::string& type = config.cond_type;
    for (size_t i = 0; i < weights.decoder_blocks.size(); ++i) {
        const VoxCPM2AudioVAESampleRateConditionWeights& c = weights.decoder_blocks[i].sr_cond;
        // Tested before blocks without embeddings are skipped, so it holds for them as well. The
        // logged i + 2 is the block's number in the file.
        if (c.out_conv_weight && !c.out_snake_alpha) {
            lm::log_err("AudioVAEModel: sample-rate condition %zu has an out layer without alpha\n", i + 2);
            return false;
        }
        // block_entry runs such a block with its plain snake, so cond_type does not matter for it.
        if (!c.has_embeddings()) continue;
        if (!known_cond_type(type)) {
            lm::log_err("AudioVAEModel: unsupported cond_type %s\n", type.c_str());
            return false;
        }
        const bool usable = type == "add" ? c.cond_embed != nullptr : c.scale_embed && c.bias_embed;
        if (!usable) {
            lm::log_err("AudioVAEModel: sample-rate condition %zu lacks the embeddings of cond_type %s\n", i + 2,
                        type.c_str());
            return false;
        }
    }
    return true;
}

// Both init functions end their checks here. The loaders have already ensured much of this for a
// file, but init_manual relies on it alone.
bool AudioVAEModel::validate_weights() const {
    const VoxCPM2AudioVAEWeights& w = weights;
    if (config.encoder_rates.empty() || config.decoder_rates.empty()) {
        lm::log_err("AudioVAEModel: empty encoder/decoder rates\n");
        return false;
    }
    // A stride below 1 has no network, and a zero hop length would divide the callers' lengths by zero.
    if (!all_positive(config.encoder_rates) || !all_positive(config.decoder_rates)) {
        lm::log_err("AudioVAEModel: encoder/decoder rates must be positive\n");
        return false;
    }
    if (config.hop_length() > kMaxHopLength || config.decode_hop_length() > kMaxHopLength) {
        lm::log_err("AudioVAEModel: encoder/decoder rates multiply to more than %d samples per frame\n", kMaxHopLength);
        return false;
    }
    if (!w.enc_in_weight || !w.fc_mu_weight || !w.dec_in_dw_weight || !w.dec_in_pw_weight || !w.final_alpha ||
        !w.final_weight) {
        lm::log_err("AudioVAEModel: missing top-level weights\n");
        return false;
    }
    // encode and decode use one index for rates and blocks, so the lists must pair up.
    if (w.encoder_blocks.size() != config.encoder_rates.size() ||
        w.decoder_blocks.size() != config.decoder_rates.size()) {
        lm::log_err("AudioVAEModel: block count mismatch\n");
        return false;
    }
    return validate_sample_rate_conditions();
}

// Takes tensors the caller made. Only their pointers are copied and no store is created, so the
// caller must keep them alive while the model is in use. The backend stays null, so stream_begin
// refuses on such a model.
bool AudioVAEModel::init_manual(const VoxCPM2AudioVAEConfig& config_in, const VoxCPM2AudioVAEWeights& weights_in) {
    free();
    config = config_in;
    weights = weights_in;
    if (!validate_weights()) {
        weights = {};
        return false;
    }
    return true;
}

// Also the first step of both init functions, so it has to work on a model that was never filled.
// The streaming state goes first, while the backend its buffer was allocated from is still set.
// The bucket tensor belongs to a caller's graph context and is only forgotten here.
void AudioVAEModel::free() {
    stream_end();
    store.reset();
    weights = {};
    config = {};
    backend = nullptr;
    sr_bucket = nullptr;
    sr_bucket_value = 0;
}
