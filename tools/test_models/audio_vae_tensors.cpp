// The audio VAE's tensor tree. Convolution kernels are [K, C_in, C_out], depthwise kernels [K, 1, C],
// transposed kernels [K, C_out, C_in]; the file drops trailing extents of 1, so a kernel with one output
// channel reads back as [K, C_in] and an alpha as [1, C].
#include <string>

#include "acoustic_tensors.h"

namespace test_models {

namespace {

void add_conv(AcousticTensorList& list, const std::string& prefix, int64_t kernel, int64_t c_in, int64_t c_out) {
    list.matrix(prefix + "weight", {kernel, c_in, c_out}, kernel * c_in);
    list.bias(prefix + "bias", c_out, kernel * c_in);
}

void add_residual_unit(AcousticTensorList& list, const std::string& unit, int64_t channels) {
    list.alpha(unit + "0.alpha", channels);
    list.matrix(unit + "1.weight", {7, 1, channels}, 7);
    list.bias(unit + "1.bias", channels, 7);
    list.alpha(unit + "2.alpha", channels);
    add_conv(list, unit + "3.", 1, channels, channels);
}

void add_residual_units(AcousticTensorList& list, const std::string& block, int first, int64_t channels) {
    for (int j = first; j < first + 3; ++j) add_residual_unit(list, block + std::to_string(j) + ".block.", channels);
}

// Scale and bias per sample-rate bucket around 1 and 0, then the out layer.
void add_sample_rate_condition(AcousticTensorList& list, const std::string& prefix, int64_t channels) {
    const AcousticModelOptions& o = list.options();
    const int64_t buckets = int64_t(o.sr_bin_boundaries.size()) + 1;
    list.values(prefix + "scale_embed.weight", o.matrix_type, {channels, buckets}, 0.125f, 1.0f);
    list.values(prefix + "bias_embed.weight", o.matrix_type, {channels, buckets}, 0.125f, 0.0f);
    if (o.sr_cond_embed) list.values(prefix + "cond_embed.weight", o.matrix_type, {channels, buckets}, 0.125f, 0.0f);
    list.alpha(prefix + "out_layer.0.alpha", channels);
    add_conv(list, prefix + "out_layer.1.", 1, channels, channels);
}

// Each block runs its residual units at its input width, then doubles the width as it downsamples.
void add_encoder(AcousticTensorList& list) {
    const AcousticModelOptions& o = list.options();
    int64_t channels = o.vae_encoder_dim;
    add_conv(list, "audio_vae.encoder.block.0.", 7, 1, channels);
    for (size_t i = 0; i < o.encoder_rates.size(); ++i) {
        const std::string block = "audio_vae.encoder.block." + std::to_string(i + 1) + ".block.";
        add_residual_units(list, block, 0, channels);
        list.alpha(block + "3.alpha", channels);
        add_conv(list, block + "4.", 2 * int64_t(o.encoder_rates[i]), channels, 2 * channels);
        channels *= 2;
    }
    add_conv(list, "audio_vae.encoder.fc_mu.", 3, channels, o.feat_dim);
}

// Each block halves the width as it upsamples, then runs its residual units at the new width.
void add_decoder(AcousticTensorList& list) {
    const AcousticModelOptions& o = list.options();
    const int64_t latent = o.feat_dim;
    list.matrix("audio_vae.decoder.model.0.weight", {7, 1, latent}, 7);
    list.bias("audio_vae.decoder.model.0.bias", latent, 7);
    int64_t channels = o.vae_decoder_dim;
    add_conv(list, "audio_vae.decoder.model.1.", 1, latent, channels);
    for (size_t i = 0; i < o.decoder_rates.size(); ++i) {
        const std::string number = std::to_string(i + 2);
        if (o.sample_rate_condition) {
            add_sample_rate_condition(list, "audio_vae.decoder.sr_cond_model." + number + ".", channels);
        }
        const std::string block = "audio_vae.decoder.model." + number + ".block.";
        const int64_t kernel = 2 * int64_t(o.decoder_rates[i]);
        list.alpha(block + "0.alpha", channels);
        list.matrix(block + "1.weight", {kernel, channels / 2, channels}, kernel * (channels / 2));
        list.bias(block + "1.bias", channels / 2, kernel * (channels / 2));
        channels /= 2;
        add_residual_units(list, block, 2, channels);
    }
    const size_t n_blocks = o.decoder_rates.size();
    list.alpha("audio_vae.decoder.model." + std::to_string(n_blocks + 2) + ".alpha", channels);
    add_conv(list, "audio_vae.decoder.model." + std::to_string(n_blocks + 3) + ".", 7, channels, 1);
}

}  // namespace

void add_audio_vae(AcousticTensorList& list) {
    add_encoder(list);
    add_decoder(list);
}

}  // namespace test_models
