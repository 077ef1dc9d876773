// The audio VAE's decoder: latent frames to 48 kHz samples, conditioned on the output rate.
#include "lm/common_log.h"
#include "voxcpm2_audiovae.h"

using tensor::Tensor;

namespace {

// The bucket's row of a per-bucket embedding, as a per-channel [1, C, 1] of the signal's type.
Tensor* bucket_row(tensor::Context* ctx, Tensor* embed, Tensor* sr_bucket, tensor::Type type) {
    Tensor* row = tensor::get_rows(ctx, embed, sr_bucket);
    if (row->type != type) row = tensor::cast(ctx, row, type);
    return tensor::reshape_3d(ctx, row, 1, row->ne[0], 1);
}

bool has_sample_rate_condition(const VoxCPM2AudioVAEWeights& w) {
    for (const VoxCPM2AudioVAEDecoderBlockWeights& b : w.decoder_blocks) {
        if (b.sr_cond.has_embeddings()) return true;
    }
    return false;
}

}  // namespace

Tensor* AudioVAEModel::sample_rate_condition_forward(tensor::Context* ctx, Tensor* x,
                                                     const VoxCPM2AudioVAESampleRateConditionWeights& w,
                                                     Tensor* bucket, Tensor* then_alpha) const {
    if (!x || !w.has_embeddings()) return voxcpm2_snake(ctx, x, then_alpha, kAudioVAESnakeEps);
    if (!bucket || bucket->type != tensor::Type::I32) {
        lm::log_err("AudioVAEModel: sample-rate condition without an I32 bucket input\n");
        return nullptr;
    }
    // The snake after the map: the output convolution's own, or the caller's when there is none.
    Tensor* alpha = w.out_conv_weight ? w.out_snake_alpha : then_alpha;
    Tensor* y = nullptr;
    if (config.cond_type == "add" && w.cond_embed) {
        y = voxcpm2_snake(ctx, tensor::add(ctx, x, bucket_row(ctx, w.cond_embed, bucket, x->type)), alpha,
                          kAudioVAESnakeEps);
    } else if (config.cond_type != "add" && w.scale_embed && w.bias_embed) {
        y = voxcpm2_affine_snake(ctx, x, bucket_row(ctx, w.scale_embed, bucket, x->type),
                                 bucket_row(ctx, w.bias_embed, bucket, x->type), alpha, kAudioVAESnakeEps);
    } else {
        lm::log_err("AudioVAEModel: sample-rate condition lacks the embeddings of cond_type %s\n",
                    config.cond_type.c_str());
        return nullptr;
    }
    if (!w.out_conv_weight) return y;
    return causal_conv1d(ctx, y, w.out_conv_weight, w.out_conv_bias, 1, 1, 1, 0, then_alpha);
}

Tensor* AudioVAEModel::decoder_block_forward(tensor::Context* ctx, Tensor* x,
                                             const VoxCPM2AudioVAEDecoderBlockWeights& w, Tensor* bucket,
                                             int stride) const {
    x = sample_rate_condition_forward(ctx, x, w.sr_cond, bucket, w.alpha);
    x = causal_transpose_conv1d(ctx, x, w.up_weight, w.up_bias, stride, (stride + 1) / 2, stride % 2);
    x = residual_unit_forward(ctx, x, w.res[0], 1);
    x = residual_unit_forward(ctx, x, w.res[1], 3);
    return residual_unit_forward(ctx, x, w.res[2], 9);
}

Tensor* AudioVAEModel::decode(tensor::Context* ctx, Tensor* latents, int sample_rate) {
    sr_bucket = nullptr;
    sr_bucket_value = 0;
    if (!ctx || !latents) return nullptr;
    Tensor* x = latents;
    if (!tensor::is_contiguous(x)) x = tensor::cont(ctx, x);
    if (x->ne[1] != config.latent_dim || x->ne[2] != 1 || x->ne[3] != 1) {
        lm::log_err("AudioVAEModel: decode expects [T, %d] latents, got [%lld, %lld, %lld]\n", config.latent_dim,
                    (long long)x->ne[0], (long long)x->ne[1], (long long)x->ne[2]);
        return nullptr;
    }
    x = tensor::reshape_3d(ctx, x, x->ne[0], x->ne[1], 1);
    x = causal_conv1d_dw(ctx, x, weights.dec_in_dw_weight, weights.dec_in_dw_bias, 1, 1, 3);
    x = causal_conv1d(ctx, x, weights.dec_in_pw_weight, weights.dec_in_pw_bias, 1, 1, 1, 0);
    if (has_sample_rate_condition(weights)) {
        int rate = sample_rate > 0 ? sample_rate : config.out_sample_rate;
        if (rate <= 0) rate = config.sample_rate;
        sr_bucket = tensor::new_tensor_1d(ctx, tensor::Type::I32, 1);
        tensor::set_name(sr_bucket, "audio_vae.sr_bucket");
        tensor::set_input(sr_bucket);
        sr_bucket_value = config.sample_rate_bucket(rate);
    }
    for (size_t i = 0; i < weights.decoder_blocks.size() && i < config.decoder_rates.size(); ++i) {
        x = decoder_block_forward(ctx, x, weights.decoder_blocks[i], sr_bucket, config.decoder_rates[i]);
    }
    x = voxcpm2_snake(ctx, x, weights.final_alpha, kAudioVAESnakeEps);
    x = causal_conv1d(ctx, x, weights.final_weight, weights.final_bias, 7, 1, 1, 3);
    return x ? tensor::tanh(ctx, x) : nullptr;
}

void AudioVAEModel::prepare_decode_inputs() const {
    if (sr_bucket) tensor::backend_tensor_set(sr_bucket, &sr_bucket_value, 0, sizeof(sr_bucket_value));
}
