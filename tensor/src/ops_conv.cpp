// The 1-D convolutions: direct, depthwise and transposed, each one node with an optional
// per-channel bias added as its outputs are written; and the snake residual unit built of two of them.
#include <algorithm>
#include <string>

#include "context.h"

namespace tensor {

namespace {

// conv_1d, conv_1d_dw and the residual unit take these kernel types; conv_transpose_1d has its own
// shorter list without BF16.
bool is_float_weight(Type t) { return t == Type::F32 || t == Type::F16 || t == Type::BF16; }

// A null bias counts as not poisoned. When this is true the three builders that call it skip their
// checks and hand the operands to make_op as sources.
bool any_poison(const Tensor* a, const Tensor* b, const Tensor* bias) {
    return is_poison(a) || is_poison(b) || (bias && is_poison(bias));
}

// Empty when bias is null or holds one F32 value per output channel, contiguously; else the reason.
std::string bias_problem(const Tensor* bias, int64_t channels) {
    // A missing bias is valid. The size test counts elements, so [C] and [1, C] both pass as long
    // as the values are contiguous.
    if (!bias) return {};
    if (bias->type != Type::F32) return "bias must be F32";
    if (nelements(bias) != channels || !is_contiguous(bias)) return "bias must hold one value per output channel";
    return {};
}

// t must not be null: callers test optional tensors before they get here.
bool per_channel_f32(const Tensor* t, int64_t channels) {
    return t->type == Type::F32 && is_contiguous(t) && nelements(t) == channels;
}

// Empty when the residual unit's operands fit x; else the reason.
std::string unit_problem(const Tensor* x, const Tensor* alpha1, const Tensor* dw, const Tensor* dw_bias,
                         const Tensor* alpha2, const Tensor* p, const Tensor* p_bias, int d) {
    // These four are dereferenced below, so the null test has to come first. The two biases stay
    // optional, because bias_problem accepts null.
    if (!alpha1 || !dw || !alpha2 || !p) return "alphas and kernels are required";
    const int64_t C = x->ne[1];
    if (x->type != Type::F32 || x->nb[0] != sizeof(float) || x->ne[2] != 1 || x->ne[3] != 1) {
        return "input must be one F32 [T, C] with contiguous rows";
    }
    if (x->ne[0] < 1) return "input is empty";
    if (d < 1) return "dilation must be >= 1";
    if (!per_channel_f32(alpha1, C) || !per_channel_f32(alpha2, C)) return "alphas must be F32, one per channel";
    if (!is_float_weight(dw->type) || dw->ne[1] != 1 || dw->ne[2] != C || dw->ne[3] != 1) {
        return "depthwise kernel must be F32, F16 or BF16 [K, 1, C]";
    }
    // Width 1 with C channels on both sides keeps the result at C channels, which lets
    // snake_residual_unit take its output shape straight from x.
    if (!is_float_weight(p->type) || p->ne[0] != 1 || p->ne[1] != C || p->ne[2] != C || p->ne[3] != 1) {
        return "pointwise kernel must be F32, F16 or BF16 [1, C, C]";
    }
    const std::string problem = bias_problem(dw_bias, C);
    return problem.empty() ? bias_problem(p_bias, C) : problem;
}

// Empty when the one-by-one convolution after a unit of C channels fits, or there is none; else the reason.
std::string next_problem(const ThenPointwise& next, int64_t C) {
    // The weight decides whether there is a following convolution: without it a stray bias or
    // alpha is reported, not dropped. With it, alpha becomes required while the bias may still be
    // null.
    if (!next.weight) return next.bias || next.alpha ? "a following convolution's bias or alpha needs its weight" : "";
    const Tensor* w = next.weight;
    if (!is_float_weight(w->type) || w->ne[0] != 1 || w->ne[1] != C || w->ne[2] != C || w->ne[3] != 1) {
        return "the following convolution's kernel must be F32, F16 or BF16 [1, C, C]";
    }
    if (!next.alpha || !per_channel_f32(next.alpha, C)) {
        return "the following snake's alpha must be F32, one per channel";
    }
    return bias_problem(next.bias, C);
}

// Empty when the activation after a node of C channels fits; else the reason.
std::string then_problem(const ThenSnake& then, int64_t C) {
    // alpha switches the activation on. Once it is set, scale and shift are each optional and the
    // loop passes over null ones.
    if (!then.alpha) return then.scale || then.shift ? "an activation's scale or shift needs its alpha" : "";
    for (const Tensor* t : {then.scale, then.shift, then.alpha}) {
        if (t && !per_channel_f32(t, C)) return "the activation's values must be F32, one per channel";
    }
    return "";
}

// Slots 0 to 2 are taken by these values for all three convolutions, so a further parameter must
// start at slot 3, as eps does in conv_1d_snake.
Tensor* with_params(Tensor* t, int s0, int p0, int d0) {
    t->op_params[0] = s0;
    t->op_params[1] = p0;
    t->op_params[2] = d0;
    return t;
}

}  // namespace

Tensor* conv_1d(Context* ctx, Tensor* a, Tensor* b, int s0, int p0, int d0, Tensor* bias) {
    // The length is computed before the arguments are checked because poison results carry the
    // shape too, so the divisor falls back to 1 when the stride is zero or negative. Example: 100
    // samples, kernel 7, padding 3 and dilation 1 give 100 + 6 - 6 - 1 = 99, so stride 1 yields
    // 100 outputs and stride 2 yields 99 / 2 + 1 = 50.
    const int64_t t_out = (b->ne[0] + 2 * int64_t(p0) - int64_t(d0) * (a->ne[0] - 1) - 1) / (s0 > 0 ? s0 : 1) + 1;
    const int64_t ne[MAX_DIMS] = {t_out, a->ne[2], b->ne[2], 1};
    if (!any_poison(a, b, bias)) {
        if (!is_float_weight(a->type)) return poison(ctx, "conv_1d", "kernel must be F32, F16 or BF16", ne);
        if (b->type != Type::F32) return poison(ctx, "conv_1d", "input must be F32", ne);
        if (s0 < 1 || d0 < 1 || p0 < 0) return poison(ctx, "conv_1d", "bad stride, padding or dilation", ne);
        if (a->ne[1] != b->ne[1] || a->ne[3] != 1 || b->ne[3] != 1) {
            return poison(ctx, "conv_1d", "kernel must be [K, C_in, C_out] with the input's channels", ne);
        }
        if (t_out < 1) return poison(ctx, "conv_1d", "output length is below 1", ne);
        const std::string problem = bias_problem(bias, a->ne[2]);
        if (!problem.empty()) return poison(ctx, "conv_1d", problem, ne);
    }
    return with_params(make_op(ctx, Op::CONV_1D, Type::F32, ne, a, b, bias), s0, p0, d0);
}

// Leaves the convolution's checks to conv_1d, then extends the node it returns. alpha is matched
// against t->ne[1], the output channels, which may differ from the input's.
Tensor* conv_1d_snake(Context* ctx, Tensor* a, Tensor* b, int s0, int p0, int d0, Tensor* bias, Tensor* alpha,
                      float eps) {
    Tensor* t = conv_1d(ctx, a, b, s0, p0, d0, bias);
    if (is_poison(t)) return t;
    if (!alpha || is_poison(alpha) || !per_channel_f32(alpha, t->ne[1])) {
        return poison(ctx, "conv_1d_snake", "alpha must be F32, one per output channel", t->ne);
    }
    // Sources 0 to 2 belong to kernel, input and bias, so alpha goes to 3 even when there is no
    // bias.
    t->src[3] = alpha;
    set_op_param(t, 3, eps);
    return t;
}

Tensor* conv_1d_dw(Context* ctx, Tensor* a, Tensor* b, int s0, int p0, int d0, Tensor* bias) {
    // Same length rule as conv_1d. With kernel 7, dilation 3 and padding 9, 100 samples give 100 +
    // 18 - 18 - 1 = 99, plus 1 is 100, so the length is kept.
    const int64_t t_out = (b->ne[0] + 2 * int64_t(p0) - int64_t(d0) * (a->ne[0] - 1) - 1) / (s0 > 0 ? s0 : 1) + 1;
    const int64_t ne[MAX_DIMS] = {t_out, b->ne[1], 1, 1};
    if (!any_poison(a, b, bias)) {
        if (!is_float_weight(a->type)) return poison(ctx, "conv_1d_dw", "kernel must be F32, F16 or BF16", ne);
        if (b->type != Type::F32) return poison(ctx, "conv_1d_dw", "input must be F32", ne);
        if (s0 < 1 || d0 < 1 || p0 < 0) return poison(ctx, "conv_1d_dw", "bad stride, padding or dilation", ne);
        // Each channel has one filter of its own, hence the middle extent of 1 and a filter count
        // equal to the input's channels.
        if (a->ne[1] != 1 || a->ne[3] != 1 || a->ne[2] != b->ne[1]) {
            return poison(ctx, "conv_1d_dw", "kernel must be [K, 1, C] with the input's channels", ne);
        }
        if (b->ne[2] != 1 || b->ne[3] != 1) return poison(ctx, "conv_1d_dw", "batches are not supported", ne);
        if (t_out < 1) return poison(ctx, "conv_1d_dw", "output length is below 1");
        const std::string problem = bias_problem(bias, b->ne[1]);
        if (!problem.empty()) return poison(ctx, "conv_1d_dw", problem, ne);
    }
    return with_params(make_op(ctx, Op::CONV_1D_DW, Type::F32, ne, a, b, bias), s0, p0, d0);
}

Tensor* conv_transpose_1d(Context* ctx, Tensor* a, Tensor* b, int s0, int p0, int d0, Tensor* bias) {
    // Each input sample starts a kernel-long stretch s0 further on: 10 samples, stride 4 and
    // kernel 8 give 9 * 4 + 8 = 44. The kernel is [K, C_out, C_in], so the output channels are
    // ne[1] here, where conv_1d reads ne[2].
    const int64_t ne[MAX_DIMS] = {(b->ne[0] - 1) * s0 + a->ne[0], a->ne[1], 1, 1};
    if (!any_poison(a, b, bias)) {
        if (a->type != Type::F32 && a->type != Type::F16) {
            return poison(ctx, "conv_transpose_1d", "kernel must be F32 or F16");
        }
        if (b->type != Type::F32) return poison(ctx, "conv_transpose_1d", "input must be F32");
        // The length above has no term for padding or dilation, so other values would not match
        // the shape.
        if (s0 < 1 || p0 != 0 || d0 != 1) {
            return poison(ctx, "conv_transpose_1d", "stride must be >= 1, padding 0, dilation 1");
        }
        if (a->ne[2] != b->ne[1] || a->ne[3] != 1 || b->ne[2] != 1 || b->ne[3] != 1) {
            return poison(ctx, "conv_transpose_1d", "kernel must be [K, C_out, C_in] with the input's channels");
        }
        if (b->ne[0] < 1) return poison(ctx, "conv_transpose_1d", "input is empty");
        const std::string problem = bias_problem(bias, a->ne[1]);
        if (!problem.empty()) return poison(ctx, "conv_transpose_1d", problem, ne);
    }
    return with_params(make_op(ctx, Op::CONV_TRANSPOSE_1D, Type::F32, ne, a, b, bias), s0, p0, d0);
}

Tensor* snake_residual_unit(Context* ctx, Tensor* x, Tensor* alpha1, Tensor* dw, Tensor* dw_bias, Tensor* alpha2,
                            Tensor* p, Tensor* p_bias, int d, float eps, const ThenSnake& then,
                            const ThenPointwise& next) {
    // The place in this list is the source index, from x at 0 to next.alpha at 12. Absent operands
    // stay in as null so that the later ones keep their index; inserting an entry would shift all
    // that follow.
    const std::initializer_list<Tensor*> srcs = {x,          alpha1,     dw,          dw_bias,   alpha2,
                                                 p,          p_bias,     then.scale,  then.shift, then.alpha,
                                                 next.weight, next.bias, next.alpha};
    const int64_t ne[MAX_DIMS] = {x->ne[0], x->ne[1], 1, 1};
    if (std::none_of(srcs.begin(), srcs.end(), is_poison)) {
        // The checks stop at the first problem. then and next are held to x's channel count, since
        // the unit leaves that count unchanged.
        std::string problem = unit_problem(x, alpha1, dw, dw_bias, alpha2, p, p_bias, d);
        if (problem.empty()) problem = then_problem(then, x->ne[1]);
        if (problem.empty()) problem = next_problem(next, x->ne[1]);
        if (!problem.empty()) return poison(ctx, "snake_residual_unit", problem, ne);
    }
    Tensor* t = make_op(ctx, Op::SNAKE_RESIDUAL_UNIT, Type::F32, ne, srcs);
    // The layout differs from with_params: dilation is in slot 0 here, and eps follows in slot 1.
    set_op_param(t, 0, int32_t(d));
    set_op_param(t, 1, eps);
    return t;
}

}  // namespace tensor
