/*
 * Builds graph nodes for joining, row lookup, number ranges and 1-D convolution windows; no
 * element values are computed here. A builder works out the result's extents, checks its
 * arguments, and returns either a node from make_op or a poison tensor that names the broken rule.
 * When an operand is already poison, the checks on operands are skipped and the node is still made
 * with the extents worked out, so the first failure travels down the graph. Scalar arguments reach
 * the executor through op_params.
 */
#include <cmath>
#include <string>

#include "context.h"

namespace tensor {

namespace {

bool any_poison(const Tensor* a, const Tensor* b) { return is_poison(a) || is_poison(b); }

bool is_float_weight(Type t) { return t == Type::F32 || t == Type::F16 || t == Type::BF16; }

// Counts the kernel positions along one axis. A kernel of k taps with dilation d spans d * (k - 1)
// + 1 inputs. With t = 10, k = 3, s = 2, p = 1, d = 1 this is (10 + 2 - 2 - 1) / 2 + 1 = 5.
int64_t conv_out_len(int64_t t, int64_t k, int s, int p, int d) {
    return (t + 2 * int64_t(p) - int64_t(d) * (k - 1) - 1) / s + 1;
}

}  // namespace

Tensor* concat(Context* ctx, Tensor* a, Tensor* b, int dim) {
    int64_t ne[MAX_DIMS] = {a->ne[0], a->ne[1], a->ne[2], a->ne[3]};
    // Tested even for poison operands, because dim indexes ne on the next step.
    if (dim < 0 || dim >= MAX_DIMS) return poison(ctx, "concat", "dim " + std::to_string(dim) + " outside [0, 3]");
    ne[dim] += b->ne[dim];
    if (!any_poison(a, b)) {
        if (a->type != b->type) return poison(ctx, "concat", "operand types differ", ne);
        if (a->type != Type::F32 && a->type != Type::F16 && a->type != Type::BF16 && a->type != Type::I32) {
            return poison(ctx, "concat", std::string("type ") + type_name(a->type) + " is not supported", ne);
        }
        for (int i = 0; i < MAX_DIMS; ++i) {
            if (i != dim && a->ne[i] != b->ne[i]) return poison(ctx, "concat", "extents differ off dim", ne);
        }
    }
    Tensor* t = make_op(ctx, Op::CONCAT, a->type, ne, a, b);
    t->op_params[0] = dim;
    return t;
}

Tensor* get_rows(Context* ctx, Tensor* a, Tensor* b) {
    // One output row per index: a table of [64, 1000] read with 5 indices gives [64, 5]. The
    // result is F32 whatever the table's type.
    const int64_t ne[MAX_DIMS] = {a->ne[0], b->ne[0], a->ne[2], a->ne[3]};
    if (!any_poison(a, b)) {
        if (!is_float_weight(a->type) && a->type != Type::Q8_0) {
            return poison(ctx, "get_rows", std::string("type ") + type_name(a->type) + " is not supported", ne);
        }
        if (a->nb[0] != type_size(a->type)) return poison(ctx, "get_rows", "rows must be contiguous", ne);
        if (b->type != Type::I32) return poison(ctx, "get_rows", "indices must be I32", ne);
        // Each plane of the table has its own list of indices, so b's axes 1 and 2 pair with a's
        // axes 2 and 3.
        if (b->ne[1] != a->ne[2] || b->ne[2] != a->ne[3] || b->ne[3] != 1) {
            return poison(ctx, "get_rows", "index planes do not match the table's", ne);
        }
    }
    return make_op(ctx, Op::GET_ROWS, Type::F32, ne, a, b);
}

Tensor* arange(Context* ctx, float start, float stop, float step) {
    if (!std::isfinite(start) || !std::isfinite(stop) || !std::isfinite(step) || step == 0.0f) {
        return poison(ctx, "arange", "arguments must be finite with a non-zero step");
    }
    // The stop value is excluded: 0 to 10 in steps of 3 gives ceil(3.33) = 4 values, 0, 3, 6 and
    // 9. A step that leads away from stop gives a count of zero or less, refused below.
    const double n = std::ceil((double(stop) - double(start)) / double(step));
    if (!(n >= 1.0) || n > double(INT32_MAX)) return poison(ctx, "arange", "size must be at least 1");
    const int64_t ne[MAX_DIMS] = {int64_t(n), 1, 1, 1};
    Tensor* t = make_op(ctx, Op::ARANGE, Type::F32, ne, nullptr);
    set_op_param(t, 0, start);
    set_op_param(t, 1, stop);
    set_op_param(t, 2, step);
    return t;
}

Tensor* im2col(Context* ctx, Tensor* a, Tensor* b, int s0, int s1, int p0, int p1, int d0, int d1, bool is_2D,
               Type dst_type) {
    // The length is computed before s0 is checked, so a stride below 1 is replaced by 1 here to
    // avoid dividing by zero.
    const int64_t t_out = conv_out_len(b->ne[0], a->ne[0], s0 > 0 ? s0 : 1, p0, d0);
    // A column holds one whole window, kernel width times channels: 3 taps over 80 channels make
    // 240 values.
    const int64_t ne[MAX_DIMS] = {a->ne[0] * a->ne[1], t_out, b->ne[2], 1};
    if (!any_poison(a, b)) {
        if (is_2D) return poison(ctx, "im2col", "only 1-D is supported");
        if (s0 < 1 || d0 < 1 || p0 < 0) return poison(ctx, "im2col", "stride and dilation must be >= 1, padding >= 0");
        if (b->type != Type::F32) return poison(ctx, "im2col", "input must be F32");
        if (dst_type != Type::F32 && dst_type != Type::F16) return poison(ctx, "im2col", "output must be F32 or F16");
        if (b->ne[1] != a->ne[1] || b->ne[3] != 1) return poison(ctx, "im2col", "input channels differ from kernel's");
        if (t_out < 1) return poison(ctx, "im2col", "output length is below 1");
    }
    Tensor* t = make_op(ctx, Op::IM2COL, dst_type, ne, a, b);
    const int32_t params[] = {s0, s1, p0, p1, d0, d1, is_2D ? 1 : 0};
    for (int i = 0; i < 7; ++i) t->op_params[i] = params[i];
    return t;
}

}  // namespace tensor
