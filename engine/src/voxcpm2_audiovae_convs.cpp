// The audio VAE's building blocks: snake activation, causal left context, the three causal
// convolutions and the residual unit.
#include <algorithm>

#include "lm/common_log.h"
#include "voxcpm2_audiovae.h"

using tensor::Tensor;

namespace {

Tensor* refuse(const char* what) {
    lm::log_err("AudioVAEModel: %s\n", what);
    return nullptr;
}

// The first n frames of x, every channel and batch.
Tensor* first_frames(tensor::Context* ctx, Tensor* x, int64_t n) {
    return tensor::view_3d(ctx, x, n, x->ne[1], x->ne[2], x->nb[1], x->nb[2], 0);
}

// Output frames of a convolution of x padded by 2 * padding zeros on the left only. Outside
// streaming, the convolution pads both sides instead of concatenating zeros to a copy of x, and its
// first frames are exactly these.
int64_t causal_frames(const Tensor* x, int64_t kernel, int stride, int dilation, int padding) {
    return (x->ne[0] + 2 * int64_t(padding) - int64_t(dilation) * (kernel - 1) - 1) / std::max(stride, 1) + 1;
}

// A per-channel parameter as the convolutions and the residual unit read it: F32, one value per
// channel, contiguously. A bias may be absent.
Tensor* channel_values(tensor::Context* ctx, Tensor* bias) {
    if (!bias) return nullptr;
    Tensor* b = tensor::is_contiguous(bias) ? bias : tensor::cont(ctx, bias);
    b = tensor::reshape_1d(ctx, b, tensor::nelements(b));
    return b->type == tensor::Type::F32 ? b : tensor::cast(ctx, b, tensor::Type::F32);
}

// The weight as [K, C_in, C_out], whichever of its stored layouts it has.
Tensor* conv_kernel(tensor::Context* ctx, Tensor* weight, int expected_kernel) {
    if (weight->ne[3] != 1) return refuse("convolution weight has more than three dimensions");
    if (weight->ne[2] > 1) return weight;
    if (expected_kernel < 1 || weight->ne[0] % expected_kernel != 0) {
        return refuse("convolution weight does not fit its kernel width");
    }
    Tensor* k = weight->ne[0] == expected_kernel
                    ? tensor::reshape_3d(ctx, weight, expected_kernel, weight->ne[1], 1)
                    : tensor::reshape_3d(ctx, weight, expected_kernel, weight->ne[0] / expected_kernel, weight->ne[1]);
    return tensor::set_name(k, weight->name);
}

// A contiguous [T, C] form of a one-batch signal.
Tensor* as_matrix(tensor::Context* ctx, Tensor* x) {
    if (!tensor::is_contiguous(x)) x = tensor::cont(ctx, x);
    return tensor::reshape_2d(ctx, x, x->ne[0], x->ne[1] * x->ne[2]);
}

}  // namespace

Tensor* voxcpm2_snake(tensor::Context* ctx, Tensor* x, Tensor* alpha, float eps) {
    if (!ctx || !x) return nullptr;
    if (!alpha) return refuse("snake activation without alpha");
    const int64_t channels = alpha->ne[1] > 1 ? alpha->ne[1] : alpha->ne[0];
    Tensor* a = tensor::reshape_3d(ctx, alpha, 1, channels, 1);
    if (a->type != tensor::Type::F32) a = tensor::cast(ctx, a, tensor::Type::F32);
    return tensor::snake(ctx, x, a, eps);
}

tensor::ThenSnake voxcpm2_snake_with(tensor::Context* ctx, Tensor* scale, Tensor* shift, Tensor* alpha) {
    return {channel_values(ctx, scale), channel_values(ctx, shift), channel_values(ctx, alpha)};
}

Tensor* voxcpm2_then_snake(tensor::Context* ctx, Tensor* x, const tensor::ThenSnake& then, float eps) {
    if (!ctx || !x) return nullptr;
    if (!then.alpha) return refuse("snake activation without alpha");
    if (then.scale) {
        if (!then.shift) return refuse("affine snake activation without shift");
        return tensor::affine_snake(ctx, x, then.scale, then.shift, then.alpha, eps);
    }
    Tensor* y = then.shift ? tensor::add(ctx, x, tensor::reshape_3d(ctx, then.shift, 1, then.shift->ne[0], 1)) : x;
    return tensor::snake(ctx, y, then.alpha, eps);
}

Tensor* AudioVAEModel::causal_left_context(tensor::Context* ctx, Tensor* x, int pad) const {
    if (!x || pad < 1) return x;
    if (stream.active) return stream_slot(ctx, x, pad);
    if (x->ne[0] < 1) return refuse("causal padding of an empty signal");
    // Zeros of x's channels and type, doubled until they cover the padding.
    Tensor* zeros = tensor::scale(ctx, first_frames(ctx, x, std::min<int64_t>(x->ne[0], pad)), 0.0f);
    while (zeros->ne[0] < pad) {
        const int64_t more = std::min<int64_t>(pad - zeros->ne[0], zeros->ne[0]);
        zeros = tensor::concat(ctx, zeros, first_frames(ctx, zeros, more), 0);
    }
    return tensor::concat(ctx, zeros, x, 0);
}

Tensor* AudioVAEModel::causal_conv1d(tensor::Context* ctx, Tensor* x, Tensor* weight, Tensor* bias,
                                     int expected_kernel, int stride, int dilation, int padding,
                                     Tensor* then_alpha) const {
    if (!x) return nullptr;
    if (!weight) return refuse("convolution without weight");
    Tensor* kernel = conv_kernel(ctx, weight, expected_kernel);
    if (!kernel) return nullptr;
    Tensor* y = nullptr;
    // One direct convolution node: the [K * C_in, T_out] patch matrix is never materialised.
    if (!stream.active) {
        const int64_t frames = causal_frames(x, kernel->ne[0], stride, dilation, padding);
        if (then_alpha && frames == causal_frames(x, kernel->ne[0], stride, dilation, 2 * padding)) {
            // Nothing to crop: the activation can be applied as the output tiles are written.
            return tensor::conv_1d_snake(ctx, kernel, x, stride, 2 * padding, dilation, channel_values(ctx, bias),
                                         channel_values(ctx, then_alpha), kAudioVAESnakeEps);
        }
        y = tensor::conv_1d(ctx, kernel, x, stride, 2 * padding, dilation, channel_values(ctx, bias));
        y = first_frames(ctx, y, frames);
        if (!tensor::is_contiguous(y)) y = tensor::cont(ctx, y);
    } else {
        Tensor* padded = causal_left_context(ctx, x, 2 * padding);
        if (!padded) return nullptr;
        y = tensor::conv_1d(ctx, kernel, padded, stride, 0, dilation, channel_values(ctx, bias));
    }
    return then_alpha ? voxcpm2_snake(ctx, y, then_alpha, kAudioVAESnakeEps) : y;
}

Tensor* AudioVAEModel::causal_conv1d_dw(tensor::Context* ctx, Tensor* x, Tensor* weight, Tensor* bias, int stride,
                                        int dilation, int padding) const {
    if (!x) return nullptr;
    if (!weight) return refuse("depthwise convolution without weight");
    // Outside streaming the result is a view of the first frames: the snake or pointwise convolution
    // that follows reads it in place, so the crop costs no copy.
    if (!stream.active) {
        const int64_t frames = causal_frames(x, weight->ne[0], stride, dilation, padding);
        Tensor* y = tensor::conv_1d_dw(ctx, weight, x, stride, 2 * padding, dilation, channel_values(ctx, bias));
        return first_frames(ctx, y, frames);
    }
    Tensor* padded = causal_left_context(ctx, x, 2 * padding);
    if (!padded) return nullptr;
    return tensor::conv_1d_dw(ctx, weight, padded, stride, 0, dilation, channel_values(ctx, bias));
}

Tensor* AudioVAEModel::causal_transpose_conv1d(tensor::Context* ctx, Tensor* x, Tensor* weight, Tensor* bias,
                                               int stride, int padding, int output_padding) const {
    if (!x) return nullptr;
    if (!weight) return refuse("transposed convolution without weight");
    int64_t lead = 0;
    if (stream.active && stride > 0) {
        const int frames = (2 * stride - 1) / stride;
        x = causal_left_context(ctx, x, frames);
        if (!x) return nullptr;
        lead = int64_t(stride) * frames;
    }
    // F16 kernels are used as stored; other types become F32 once.
    Tensor* w = weight->type == tensor::Type::F32 || weight->type == tensor::Type::F16
                    ? weight
                    : tensor::cast(ctx, weight, tensor::Type::F32);
    Tensor* y = tensor::conv_transpose_1d(ctx, w, as_matrix(ctx, x), stride, 0, 1, channel_values(ctx, bias));
    const int64_t crop = 2 * int64_t(padding) - output_padding;
    if (crop > 0 || lead > 0) {
        const int64_t end = y->ne[0] - crop;
        if (end <= lead || end > y->ne[0]) return refuse("transposed convolution output is shorter than its crop");
        y = tensor::view_3d(ctx, y, end - lead, y->ne[1], y->ne[2], y->nb[1], y->nb[2], lead * y->nb[0]);
    }
    return y;
}

Tensor* AudioVAEModel::residual_unit_forward(tensor::Context* ctx, Tensor* x,
                                             const VoxCPM2AudioVAEResidualUnitWeights& w, int dilation,
                                             const tensor::ThenSnake& then, const tensor::ThenPointwise& next) const {
    if (!x) return nullptr;
    if (!w.alpha1 || !w.alpha2 || !w.dw_weight || !w.pw_weight) return refuse("residual unit without its weights");
    // Outside streaming the whole unit is one node whose inner signals never reach memory.
    Tensor* pw = stream.active || x->ne[2] != 1 ? nullptr : conv_kernel(ctx, w.pw_weight, 1);
    Tensor* next_kernel = pw && next.weight ? conv_kernel(ctx, next.weight, 1) : nullptr;
    if (pw && pw->ne[0] == 1 && (!next.weight || (next_kernel && next_kernel->ne[0] == 1))) {
        Tensor* signal = tensor::view_2d(ctx, x, x->ne[0], x->ne[1], x->nb[1], 0);
        tensor::ThenPointwise after;
        if (next_kernel) after = {next_kernel, channel_values(ctx, next.bias), channel_values(ctx, next.alpha)};
        return tensor::snake_residual_unit(ctx, signal, channel_values(ctx, w.alpha1), w.dw_weight,
                                           channel_values(ctx, w.dw_bias), channel_values(ctx, w.alpha2), pw,
                                           channel_values(ctx, w.pw_bias), dilation, kAudioVAESnakeEps, then, after);
    }
    Tensor* y = voxcpm2_snake(ctx, x, w.alpha1, kAudioVAESnakeEps);
    y = causal_conv1d_dw(ctx, y, w.dw_weight, w.dw_bias, 1, dilation, 3 * dilation);
    y = voxcpm2_snake(ctx, y, w.alpha2, kAudioVAESnakeEps);
    y = causal_conv1d(ctx, y, w.pw_weight, w.pw_bias, 1, 1, 1, 0);
    if (!y) return nullptr;
    if (y->ne[0] != x->ne[0]) {
        const int64_t n = std::min(x->ne[0], y->ne[0]);
        x = first_frames(ctx, x, n);
        y = first_frames(ctx, y, n);
    }
    y = tensor::add(ctx, x, y);
    if (then.alpha) y = voxcpm2_then_snake(ctx, y, then, kAudioVAESnakeEps);
    return next.weight ? causal_conv1d(ctx, y, next.weight, next.bias, 1, 1, 1, 0, next.alpha) : y;
}
