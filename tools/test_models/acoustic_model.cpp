// What the valid tiny model holds (H stack width 64, I feed-forward 128, L language-model width 64,
// F feat_dim 8, Q quantiser latent 16, E/D VAE widths 4/128; extents innermost first).
//
// Keys, in file order:
//   general.architecture STRING "voxcpm"
//   voxcpm.patch_size 4, voxcpm.feat_dim F                                    UINT32
//   voxcpm.residual_lm.{n_layer 2, n_embd L} UINT32, voxcpm.residual_lm.no_rope BOOL false
//   voxcpm.locenc.{n_layer 2, n_embd H}, voxcpm.locdit.{n_layer 2, n_embd H}   UINT32
//   voxcpm.cfm.cfg_rate 2.0, voxcpm.model_version 2.0                          FLOAT32
//   voxcpm.rope.long_factor                             ARRAY of FLOAT32, (H / 16) / 2 values 1.0, 1.5, 2.0 …
//   voxcpm.fsq.latent_dim Q UINT32, voxcpm.fsq.scale 9.0 FLOAT32
//   voxcpm.audiovae.{encoder_dim E, latent_dim F, decoder_dim D, sample_rate 16000, out_sample_rate 48000} UINT32
//   voxcpm.audiovae.{encoder_rates 2 5 8 8, decoder_rates 8 6 5 2 2 2, sr_bin_boundaries 20000 30000 40000}
//                                                       ARRAY of INT32
//   voxcpm.audiovae.cond_type STRING "scale_bias"
//
// Tensors, in file order (every "<x>" linear or convolution is "<x>.weight" and "<x>.bias"):
//   fsq.in_proj [L, Q], fsq.out_proj [Q, L]
//   residual_lm, then locenc and locdit after their own tensors: <p>.norm.weight [H], and per layer i
//     <p>.blk.<i>.{attn_norm [H], attn_q [H, H], attn_k [H, H/8], attn_v [H, H/8], attn_output [H, H],
//                  ffn_norm [H], ffn_gate [H, I], ffn_up [H, I], ffn_down [I, H]}.weight
//   locenc.in_proj [F, H], locenc.cls_token.weight [H]
//   locdit.in_proj [F, H], locdit.cond_proj [F, H], locdit.out_proj [H, F],
//     locdit.{time_mlp, delta_time_mlp}.{linear_1, linear_2} [H, H]
//   projections.{enc_to_lm_proj [H, L], lm_to_dit_proj [L, H], res_to_dit_proj [L, H], res_fusion_proj [2L, L]}
//   stop_predictor.linear1 [L, L], stop_predictor.linear2.weight [L, 2]
//   audio_vae.encoder.block.0 [7, 1, E]; for b = 1 … 4 at width C = E·2^(b-1), with U = "…block.<b>.block.":
//     U<u>.block.{0.alpha [1, C], 1 [7, 1, C] depthwise, 2.alpha [1, C], 3 [1, C, C]} for u = 0, 1, 2;
//     U3.alpha [1, C]; U4 [2·rate, C, 2C]
//   audio_vae.encoder.fc_mu [3, 16E, F]
//   audio_vae.decoder.model.0 [7, 1, F] depthwise, audio_vae.decoder.model.1 [1, F, D]; for n = 2 … 7 at
//     width C = D/2^(n-2): audio_vae.decoder.sr_cond_model.<n>.{scale_embed.weight [C, 4], bias_embed.weight
//     [C, 4], out_layer.0.alpha [1, C], out_layer.1 [1, C, C]}; then with U = "audio_vae.decoder.model.<n>.block.":
//     U0.alpha [1, C], U1 [2·rate, C/2, C] transposed, U<u>.block.… as in the encoder at C/2 for u = 2, 3, 4
//   audio_vae.decoder.model.8.alpha [1, D/64], audio_vae.decoder.model.9 [7, D/64] (one output channel)
//
// Matrices, kernels and embedding tables F16; norms, biases, alphas and the class token F32.
#include "acoustic_model.h"

#include <algorithm>
#include <utility>

#include "acoustic_tensors.h"
#include "fixture_writer.h"
#include "tensor/gguf.h"

namespace test_models {

namespace {

struct MetadataKey {
    std::string name;
    KeyValue value;
};

// An exact name, or every name that begins with a pattern ending in '.'.
bool matches(const std::string& name, const std::string& pattern) {
    return pattern.ends_with('.') ? name.starts_with(pattern) : name == pattern;
}

KeyValue rate_array(const AcousticModelOptions& o, const std::vector<int32_t>& values) {
    if (!o.rate_arrays_uint32) return values;
    return std::vector<uint32_t>(values.begin(), values.end());
}

std::vector<float> rope_long_factor(const AcousticModelOptions& o) {
    if (o.empty_rope_long_factor) return {};
    std::vector<float> factors(o.locdit.hidden / 16 / 2);
    for (size_t i = 0; i < factors.size(); ++i) factors[i] = 1.0f + 0.5f * float(i);
    return factors;
}

std::vector<MetadataKey> model_keys(const AcousticModelOptions& o) {
    return {
        {"general.architecture", std::string("voxcpm")},
        {"voxcpm.patch_size", o.patch_size},
        {"voxcpm.feat_dim", o.feat_dim},
        {"voxcpm.residual_lm.n_layer", o.residual_lm.n_layer},
        {"voxcpm.residual_lm.n_embd", o.residual_lm.hidden},
        {"voxcpm.residual_lm.no_rope", o.residual_no_rope},
        {"voxcpm.locenc.n_layer", o.locenc.n_layer},
        {"voxcpm.locenc.n_embd", o.locenc.hidden},
        {"voxcpm.locdit.n_layer", o.locdit.n_layer},
        {"voxcpm.locdit.n_embd", o.locdit.hidden},
        {"voxcpm.cfm.cfg_rate", o.cfg_rate},
        {"voxcpm.model_version", o.model_version},
        {"voxcpm.rope.long_factor", rope_long_factor(o)},
        {"voxcpm.fsq.latent_dim", o.fsq_latent_dim},
        {"voxcpm.fsq.scale", o.fsq_scale},
        {"voxcpm.audiovae.encoder_dim", o.vae_encoder_dim},
        {"voxcpm.audiovae.latent_dim", o.feat_dim},
        {"voxcpm.audiovae.decoder_dim", o.vae_decoder_dim},
        {"voxcpm.audiovae.sample_rate", o.sample_rate},
        {"voxcpm.audiovae.out_sample_rate", o.out_sample_rate},
        {"voxcpm.audiovae.encoder_rates", rate_array(o, o.encoder_rates)},
        {"voxcpm.audiovae.decoder_rates", rate_array(o, o.decoder_rates)},
        {"voxcpm.audiovae.sr_bin_boundaries", rate_array(o, o.sr_bin_boundaries)},
        {"voxcpm.audiovae.cond_type", o.cond_type},
    };
}

bool apply_key_changes(const AcousticModelOptions& o, std::vector<MetadataKey>& keys, std::string* error) {
    for (const ReplacedKey& replaced : o.replaced_keys) {
        const auto it = std::find_if(keys.begin(), keys.end(), [&](const auto& k) { return k.name == replaced.name; });
        if (it == keys.end()) return fail(error, "no key '" + replaced.name + "' to replace");
        it->value = replaced.value;
    }
    for (const std::string& pattern : o.omitted_keys) {
        if (std::erase_if(keys, [&](const auto& k) { return matches(k.name, pattern); }) == 0) {
            return fail(error, "no key '" + pattern + "' to leave out");
        }
    }
    return true;
}

template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};

void set_key(tensor::GgufContext* gguf, const MetadataKey& key) {
    using tensor::GgufType;
    const char* name = key.name.c_str();
    std::visit(Overloaded{
                   [&](uint32_t v) { tensor::gguf_set_val_u32(gguf, name, v); },
                   [&](int32_t v) { tensor::gguf_set_val_i32(gguf, name, v); },
                   [&](float v) { tensor::gguf_set_val_f32(gguf, name, v); },
                   [&](double v) { tensor::gguf_set_val_f64(gguf, name, v); },
                   [&](bool v) { tensor::gguf_set_val_bool(gguf, name, v); },
                   [&](const std::string& v) { tensor::gguf_set_val_str(gguf, name, v.c_str()); },
                   [&](const std::vector<int32_t>& v) {
                       tensor::gguf_set_arr_data(gguf, name, GgufType::INT32, v.data(), v.size());
                   },
                   [&](const std::vector<uint32_t>& v) {
                       tensor::gguf_set_arr_data(gguf, name, GgufType::UINT32, v.data(), v.size());
                   },
                   [&](const std::vector<float>& v) {
                       tensor::gguf_set_arr_data(gguf, name, GgufType::FLOAT32, v.data(), v.size());
                   },
                   [&](const std::vector<std::string>& v) {
                       std::vector<const char*> texts;
                       for (const std::string& s : v) texts.push_back(s.c_str());
                       tensor::gguf_set_arr_str(gguf, name, texts.data(), texts.size());
                   },
               },
               key.value);
}

std::vector<RandomTensor> model_tensors(const AcousticModelOptions& o) {
    AcousticTensorList list(o);
    add_quantiser(list);
    add_residual_lm(list);
    add_local_encoder(list);
    add_diffusion_transformer(list);
    add_projections(list);
    add_stop_predictor(list);
    add_audio_vae(list);
    return list.take();
}

bool apply_tensor_changes(const AcousticModelOptions& o, std::vector<RandomTensor>& tensors, std::string* error) {
    for (const RenamedTensor& renamed : o.renamed_tensors) {
        RandomTensor* t = find_tensor(tensors, renamed.from);
        if (!t) return fail(error, "no tensor '" + renamed.from + "' to rename");
        t->name = renamed.to;
    }
    for (const ReshapedTensor& reshaped : o.reshaped_tensors) {
        RandomTensor* t = find_tensor(tensors, reshaped.name);
        if (!t) return fail(error, "no tensor '" + reshaped.name + "' to reshape");
        t->ne = reshaped.ne;
    }
    if (!o.wrong_shape_tensor.empty()) {
        RandomTensor* t = find_tensor(tensors, o.wrong_shape_tensor);
        if (!t) return fail(error, "no tensor '" + o.wrong_shape_tensor + "' to give a wrong shape");
        t->ne.back() += 1;
    }
    for (const std::string& pattern : o.missing_tensors) {
        if (std::erase_if(tensors, [&](const auto& t) { return matches(t.name, pattern); }) == 0) {
            return fail(error, "no tensor '" + pattern + "' to leave out");
        }
    }
    return true;
}

// The attention heads and the halving decoder widths need sizes the writer cannot round.
bool check_sizes(const AcousticModelOptions& o, std::string* error) {
    for (const StackSize* stack : {&o.residual_lm, &o.locenc, &o.locdit}) {
        if (stack->hidden == 0 || stack->hidden % 16 != 0) return fail(error, "a stack width must be a multiple of 16");
    }
    const uint64_t halvings = uint64_t(1) << std::min<size_t>(o.decoder_rates.size(), 63);
    if (o.vae_decoder_dim == 0 || o.vae_decoder_dim % halvings != 0) {
        return fail(error, "the VAE decoder width must halve evenly in every decoder block");
    }
    return true;
}

}  // namespace

AcousticModelOptions full_size_acoustic_model() {
    AcousticModelOptions o;
    o.lm_hidden = 2048;
    o.residual_lm = {12, 2048, 6144};
    o.locenc = {12, 1024, 4096};
    o.locdit = {12, 1024, 4096};
    o.feat_dim = 64;
    o.fsq_latent_dim = 512;
    o.vae_encoder_dim = 128;
    o.vae_decoder_dim = 2048;
    return o;
}

uint64_t acoustic_model_bytes(const AcousticModelOptions& options) {
    if (!check_sizes(options, nullptr)) return 0;
    std::vector<RandomTensor> tensors = model_tensors(options);
    return apply_tensor_changes(options, tensors, nullptr) ? tensor_data_bytes(tensors) : 0;
}

bool write_acoustic_model(const AcousticModelOptions& options, const std::string& path, std::string* error) {
    if (!check_sizes(options, error)) return false;
    std::vector<MetadataKey> keys = model_keys(options);
    if (!apply_key_changes(options, keys, error)) return false;
    std::vector<RandomTensor> tensors = model_tensors(options);
    if (!apply_tensor_changes(options, tensors, error)) return false;

    const GgufPtr gguf(tensor::gguf_init_empty(), tensor::gguf_free);
    if (!gguf) return fail(error, "cannot create a GGUF context");
    for (const MetadataKey& key : keys) set_key(gguf.get(), key);
    if (tensor::gguf_get_n_kv(gguf.get()) != int64_t(keys.size())) return fail(error, "a key could not be set");
    if (options.alignment != 0) tensor::gguf_set_val_u32(gguf.get(), "general.alignment", options.alignment);

    return write_fixture_gguf(gguf.get(), tensors, path, options.truncated_data, error);
}

}  // namespace test_models
