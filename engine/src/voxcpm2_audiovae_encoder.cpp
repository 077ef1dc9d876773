// The audio VAE's encoder: 16 kHz samples to latent frames.
#include "lm/common_log.h"
#include "voxcpm2_audiovae.h"

using tensor::Tensor;

namespace {

constexpr int kInKernel = 7;
constexpr int kMuKernel = 3;
constexpr int kUnitDilations[] = {1, 3, 9};
constexpr int kUnitReach = 6;  // a residual unit's depthwise taps before the current one, per dilation

// A downsampling convolution's padding: its kernel is twice the stride wide.
int down_padding(int stride) { return (stride + 1) / 2; }

}  // namespace

Tensor* AudioVAEModel::encoder_block_forward(tensor::Context* ctx, Tensor* x,
                                             const VoxCPM2AudioVAEEncoderBlockWeights& w, int stride) const {
    for (size_t i = 0; i < w.res.size(); ++i) x = residual_unit_forward(ctx, x, w.res[i], kUnitDilations[i]);
    x = voxcpm2_snake(ctx, x, w.alpha, kAudioVAESnakeEps);
    return causal_conv1d(ctx, x, w.conv_weight, w.conv_bias, 2 * stride, stride, 1, down_padding(stride));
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
    x = causal_conv1d(ctx, x, weights.enc_in_weight, weights.enc_in_bias, kInKernel, 1, 1, (kInKernel - 1) / 2);
    for (size_t i = 0; i < encoder_blocks(); ++i) {
        x = encoder_block_forward(ctx, x, weights.encoder_blocks[i], config.encoder_rates[i]);
    }
    return causal_conv1d(ctx, x, weights.fc_mu_weight, weights.fc_mu_bias, kMuKernel, 1, 1, (kMuKernel - 1) / 2);
}

// From the last layer back to the first: a causal convolution padded by p reaches 2p frames back, and a
// stride multiplies the frames reached at its output.
int64_t AudioVAEModel::encoder_history() const {
    int64_t reach = kMuKernel - 1;
    for (size_t i = encoder_blocks(); i-- > 0;) {
        const int stride = config.encoder_rates[i];
        reach = reach * stride + 2 * down_padding(stride);
        for (int dilation : kUnitDilations) reach += int64_t(kUnitReach) * dilation;
    }
    return reach + kInKernel - 1;
}
