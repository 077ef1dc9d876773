// The audio VAE's decoder: latent frames to 48 kHz samples, conditioned on the output rate.
#include <algorithm>

#include "lm/common_log.h"
#include "voxcpm2_audiovae.h"

using tensor::Tensor;

namespace {

// One block with embeddings is enough: decode then creates a single bucket input, which the
// conditioned blocks share.
bool has_sample_rate_condition(const VoxCPM2AudioVAEWeights& w) {
    for (const VoxCPM2AudioVAEDecoderBlockWeights& b : w.decoder_blocks) {
        if (b.sr_cond.has_embeddings()) return true;
    }
    return false;
}

// The one-by-one convolution that starts a block after its condition's map, with the block's snake
// after it, as the file stores them; none when the block has no condition or no such convolution.
tensor::ThenPointwise block_map(const VoxCPM2AudioVAEDecoderBlockWeights& block) {
    const VoxCPM2AudioVAESampleRateConditionWeights& cond = block.sr_cond;
    if (!cond.has_embeddings() || !cond.out_conv_weight) return {};
    // The block's own snake travels with the map because block_entry picks out_snake_alpha
    // whenever this convolution exists. Between the two functions each snake is applied once:
    // condition, out_snake_alpha, convolution, block.alpha.
    return {cond.out_conv_weight, cond.out_conv_bias, block.alpha};
}

}  // namespace

// Works out what must happen to a block's input before its upsampling: an optional scale and bias
// row, looked up by bucket, and then a snake. On false the error has been logged and entry is left
// as the caller set it.
bool AudioVAEModel::block_entry(tensor::Context* ctx, const VoxCPM2AudioVAEDecoderBlockWeights& block,
                                Tensor* bucket, tensor::ThenSnake& entry) const {
    const VoxCPM2AudioVAESampleRateConditionWeights& w = block.sr_cond;
    if (!w.has_embeddings()) {
        entry = voxcpm2_snake_with(ctx, nullptr, nullptr, block.alpha);
        return true;
    }
    if (!bucket || bucket->type != tensor::Type::I32) {
        lm::log_err("AudioVAEModel: sample-rate condition without an I32 bucket input\n");
        return false;
    }
    // The snake after the map: the output convolution's own, or the block's when there is none.
    Tensor* alpha = w.out_conv_weight ? w.out_snake_alpha : block.alpha;
    // "add" uses its one embedding as a bias with no scale; any other type needs a scale and a
    // bias. validate_sample_rate_conditions applies the same split, so change both together.
    if (config.cond_type == "add" && w.cond_embed) {
        entry = voxcpm2_snake_with(ctx, nullptr, tensor::get_rows(ctx, w.cond_embed, bucket), alpha);
    } else if (config.cond_type != "add" && w.scale_embed && w.bias_embed) {
        entry = voxcpm2_snake_with(ctx, tensor::get_rows(ctx, w.scale_embed, bucket),
                                   tensor::get_rows(ctx, w.bias_embed, bucket), alpha);
    } else {
        lm::log_err("AudioVAEModel: sample-rate condition lacks the embeddings of cond_type %s\n",
                    config.cond_type.c_str());
        return false;
    }
    return true;
}

// Upsamples by stride, then runs three residual units with dilations 1, 3 and 9. The block's own
// entry snake is not applied here, since the caller has already had it applied to x. The arguments
// then and next belong to the layer that follows and go to the last unit only.
Tensor* AudioVAEModel::decoder_block_forward(tensor::Context* ctx, Tensor* x,
                                             const VoxCPM2AudioVAEDecoderBlockWeights& w, int stride,
                                             const tensor::ThenSnake& then, const tensor::ThenPointwise& next) const {
    // Twice the first padding less the second equals the stride: 5 passes 3 and 1, 8 passes 4 and
    // 0.
    x = causal_transpose_conv1d(ctx, x, w.up_weight, w.up_bias, stride, (stride + 1) / 2, stride % 2);
    x = residual_unit_forward(ctx, x, w.res[0], 1);
    x = residual_unit_forward(ctx, x, w.res[1], 3);
    return residual_unit_forward(ctx, x, w.res[2], 9, then, next);
}

// Only builds the graph. The caller allocates it, calls prepare_decode_inputs and then computes
// it. Null means the graph could not be built.
Tensor* AudioVAEModel::decode(tensor::Context* ctx, Tensor* latents, int sample_rate) {
    // Cleared before the first return, so that after a failed or unconditioned build
    // prepare_decode_inputs does not write to the input of an earlier graph.
    sr_bucket = nullptr;
    sr_bucket_value = 0;
    if (!ctx || !latents) return nullptr;
    Tensor* x = latents;
    // The reshape below needs contiguous data, which a view of a larger tensor may not have.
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
        // Without a requested rate the configured output rate counts, and if that is 0 too, the
        // input rate.
        int rate = sample_rate > 0 ? sample_rate : config.out_sample_rate;
        if (rate <= 0) rate = config.sample_rate;
        sr_bucket = tensor::new_tensor_1d(ctx, tensor::Type::I32, 1);
        tensor::set_name(sr_bucket, "audio_vae.sr_bucket");
        tensor::set_input(sr_bucket);
        // Kept in a member because the tensor has no memory until the graph is allocated.
        sr_bucket_value = config.sample_rate_bucket(rate);
    }
    // Each block's entry activation is applied by the layer before it, as its output is written.
    const size_t blocks = std::min(weights.decoder_blocks.size(), config.decoder_rates.size());
    const tensor::ThenSnake last = voxcpm2_snake_with(ctx, nullptr, nullptr, weights.final_alpha);
    tensor::ThenSnake then = last;
    if (blocks > 0 && !block_entry(ctx, weights.decoder_blocks[0], sr_bucket, then)) return nullptr;
    x = voxcpm2_then_snake(ctx, x, then, kAudioVAESnakeEps);
    // No residual unit precedes the first block, so its map needs a convolution of its own; later
    // maps are passed on as next.
    if (const tensor::ThenPointwise map = blocks > 0 ? block_map(weights.decoder_blocks[0]) : tensor::ThenPointwise{};
        map.weight) {
        x = causal_conv1d(ctx, x, map.weight, map.bias, 1, 1, 1, 0, map.alpha);
    }
    for (size_t i = 0; i < blocks; ++i) {
        // Reset on each pass, because block_entry replaces it only if another block follows. With
        // three blocks, the passes hand over the entry of block 1, the entry of block 2 and the
        // final snake.
        then = last;
        tensor::ThenPointwise next;
        if (i + 1 < blocks) {
            if (!block_entry(ctx, weights.decoder_blocks[i + 1], sr_bucket, then)) return nullptr;
            next = block_map(weights.decoder_blocks[i + 1]);
        }
        x = decoder_block_forward(ctx, x, weights.decoder_blocks[i], config.decoder_rates[i], then, next);
    }
    x = causal_conv1d(ctx, x, weights.final_weight, weights.final_bias, 7, 1, 1, 3);
    return x ? tensor::tanh(ctx, x) : nullptr;
}

// Call after the graph's tensors have memory and before computing. Does nothing when the last
// decode built no condition.
void AudioVAEModel::prepare_decode_inputs() const {
    if (sr_bucket) tensor::backend_tensor_set(sr_bucket, &sr_bucket_value, 0, sizeof(sr_bucket_value));
}
