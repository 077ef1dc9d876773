// The direct 1-D convolution: im2col and a matrix product in one node.
#include "context.h"

namespace tensor {

Tensor* conv_1d(Context* ctx, Tensor* a, Tensor* b, int s0, int p0, int d0) {
    const int64_t t_out = (b->ne[0] + 2 * int64_t(p0) - int64_t(d0) * (a->ne[0] - 1) - 1) / (s0 > 0 ? s0 : 1) + 1;
    const int64_t ne[MAX_DIMS] = {t_out, a->ne[2], b->ne[2], 1};
    if (!is_poison(a) && !is_poison(b)) {
        if (a->type != Type::F32 && a->type != Type::F16 && a->type != Type::BF16) {
            return poison(ctx, "conv_1d", "kernel must be F32, F16 or BF16", ne);
        }
        if (b->type != Type::F32) return poison(ctx, "conv_1d", "input must be F32", ne);
        if (s0 < 1 || d0 < 1 || p0 < 0) return poison(ctx, "conv_1d", "bad stride, padding or dilation", ne);
        if (a->ne[1] != b->ne[1] || a->ne[3] != 1 || b->ne[3] != 1) {
            return poison(ctx, "conv_1d", "kernel must be [K, C_in, C_out] with the input's channels", ne);
        }
        if (t_out < 1) return poison(ctx, "conv_1d", "output length is below 1", ne);
    }
    Tensor* t = make_op(ctx, Op::CONV_1D, Type::F32, ne, a, b);
    t->op_params[0] = s0;
    t->op_params[1] = p0;
    t->op_params[2] = d0;
    return t;
}

}  // namespace tensor
