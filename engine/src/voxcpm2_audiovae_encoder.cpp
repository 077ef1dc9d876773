// The audio VAE's encoder: 16 kHz samples to latent frames.
#include "lm/common_log.h"
#include "voxcpm2_audiovae.h"

using tensor::Tensor;

Tensor* AudioVAEModel::encoder_block_forward(tensor::Context* ctx, Tensor* x,
                                             const VoxCPM2AudioVAEEncoderBlockWeights& w, int stride) const {
    x = residual_unit_forward(ctx, x, w.res[0], 1);
    x = residual_unit_forward(ctx, x, w.res[1], 3);
    x = residual_unit_forward(ctx, x, w.res[2], 9);
    x = voxcpm2_snake(ctx, x, w.alpha, kAudioVAESnakeEps);
    return causal_conv1d(ctx, x, w.conv_weight, w.conv_bias, 2 * stride, stride, 1, (stride + 1) / 2);
}

Tensor* AudioVAEModel::encode(tensor::Context* ctx, Tensor* waveform) const {
    if (!ctx || !waveform) return nullptr;
    Tensor* x = waveform;
    if (!tensor::is_contiguous(x)) x = tensor::cont(ctx, x);
    x = tensor::reshape_3d(ctx, x, x->ne[0], x->ne[1], x->ne[2] * x->ne[3]);
    if (x->ne[1] != 1) {
        lm::log_err("AudioVAEModel: encode expects one channel, got %lld\n", (long long)x->ne[1]);
        return nullptr;
    }
    x = causal_conv1d(ctx, x, weights.enc_in_weight, weights.enc_in_bias, 7, 1, 1, 3);
    for (size_t i = 0; i < weights.encoder_blocks.size() && i < config.encoder_rates.size(); ++i) {
        x = encoder_block_forward(ctx, x, weights.encoder_blocks[i], config.encoder_rates[i]);
    }
    return causal_conv1d(ctx, x, weights.fc_mu_weight, weights.fc_mu_bias, 3, 1, 1, 1);
}
