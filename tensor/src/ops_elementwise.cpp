/*
 * Builds graph nodes for elementwise arithmetic, reductions, repeats, normalization and
 * activations; nothing is computed here. A builder checks types and shapes and returns either a
 * node from make_op or a poison tensor that carries the reason. Operands that are already poisoned
 * skip the checks and are normally passed to make_op as sources, so the first error is not
 * replaced by a later one. Scalars are stored in the node's parameter slots after it is built.
 * Some builders fuse further operands into one node by filling additional sources.
 */
#include "context.h"

namespace tensor {

namespace {

bool is_float_activation(Type t) { return t == Type::F32 || t == Type::F16; }

// The result takes type and shape from a, and only b may be stretched. Operand order therefore
// matters even for add: [100, 8] plus [1, 8] fits, while the swapped call is refused. b may also
// be BF16, which a may not.
Tensor* binary(Context* ctx, Op op, Tensor* a, Tensor* b) {
    if (is_poison(a) || is_poison(b)) return make_op(ctx, op, a->type, a->ne, a, b);
    if (!is_float_activation(a->type)) return poison(ctx, op_name(op), "first operand must be F32 or F16", a->ne);
    if (b->type != Type::F32 && b->type != Type::F16 && b->type != Type::BF16) {
        return poison(ctx, op_name(op), "second operand must be F32, F16 or BF16", a->ne);
    }
    if (!can_repeat(b, a)) return poison(ctx, op_name(op), "second operand does not repeat into the first", a->ne);
    return make_op(ctx, op, a->type, a->ne, a, b);
}

// The result keeps the operand's type, so an F16 input gives an F16 node.
Tensor* unary(Context* ctx, Op op, Tensor* a) {
    if (!is_poison(a) && !is_float_activation(a->type)) {
        return poison(ctx, op_name(op), "operand must be F32 or F16", a->ne);
    }
    return make_op(ctx, op, a->type, a->ne, a);
}

}  // namespace

Tensor* add(Context* ctx, Tensor* a, Tensor* b) { return binary(ctx, Op::ADD, a, b); }
Tensor* sub(Context* ctx, Tensor* a, Tensor* b) { return binary(ctx, Op::SUB, a, b); }
Tensor* mul(Context* ctx, Tensor* a, Tensor* b) { return binary(ctx, Op::MUL, a, b); }
Tensor* div(Context* ctx, Tensor* a, Tensor* b) { return binary(ctx, Op::DIV, a, b); }

Tensor* scale(Context* ctx, Tensor* a, float s) {
    Tensor* t = unary(ctx, Op::SCALE, a);
    // This also runs when unary has returned a poison tensor, so poison must hand back a real
    // tensor whose parameters can be written.
    set_op_param(t, 0, s);
    return t;
}

Tensor* scale_bias(Context* ctx, Tensor* a, float s, float b) {
    Tensor* t = unary(ctx, Op::SCALE_BIAS, a);
    set_op_param(t, 0, s);
    set_op_param(t, 1, b);
    return t;
}

Tensor* step(Context* ctx, Tensor* a) { return unary(ctx, Op::STEP, a); }
Tensor* tanh(Context* ctx, Tensor* a) { return unary(ctx, Op::TANH, a); }
Tensor* silu(Context* ctx, Tensor* a) { return unary(ctx, Op::SILU, a); }
Tensor* sin(Context* ctx, Tensor* a) { return unary(ctx, Op::SIN, a); }
Tensor* cos(Context* ctx, Tensor* a) { return unary(ctx, Op::COS, a); }
Tensor* exp(Context* ctx, Tensor* a) { return unary(ctx, Op::EXP, a); }
Tensor* sqr(Context* ctx, Tensor* a) { return unary(ctx, Op::SQR, a); }

// All elements collapse into a single value, and the result is F32 even when the operand is F16.
Tensor* sum(Context* ctx, Tensor* a) {
    const int64_t ne[MAX_DIMS] = {1, 1, 1, 1};
    if (!is_poison(a) && !is_float_activation(a->type)) return poison(ctx, "sum", "operand must be F32 or F16");
    return make_op(ctx, Op::SUM, Type::F32, ne, a);
}

Tensor* repeat(Context* ctx, Tensor* a, Tensor* b) {
    // b normally lends only its shape and is not a source of the node. When it is poisoned it is
    // made the source in place of a, so that the failure stays visible to make_op.
    if (is_poison(b)) return make_op(ctx, Op::REPEAT, a->type, b->ne, b);
    if (!is_poison(a) && !is_float_activation(a->type)) {
        return poison(ctx, "repeat", "operand must be F32 or F16", b->ne);
    }
    // The order is the reverse of binary's roles: here a is the one stretched, and b is the
    // target.
    if (!is_poison(a) && !can_repeat(a, b)) return poison(ctx, "repeat", "shape does not repeat into target", b->ne);
    return make_op(ctx, Op::REPEAT, a->type, b->ne, a);
}

Tensor* rms_norm(Context* ctx, Tensor* a, float eps) { return rms_norm_mul(ctx, a, nullptr, eps); }

// A weight that is one F32 row as wide as a's rows rides along as the op's second source.
Tensor* rms_norm_mul(Context* ctx, Tensor* a, Tensor* weight, float eps) {
    // Rows must be packed floats; the spacing between rows is not restricted by this test.
    if (!is_poison(a) && (a->type != Type::F32 || a->nb[0] != sizeof(float))) {
        return poison(ctx, "rms_norm", "operand must be F32 with contiguous rows", a->ne);
    }
    // The test is on the element count, so for a of [512, 20] a contiguous F32 weight of 512
    // values is fused into the node.
    const bool one_row = weight && !is_poison(weight) && weight->type == Type::F32 && is_contiguous(weight) &&
                         nelements(weight) == a->ne[0];
    // Any other weight, for example [512, 20] or a poisoned one, becomes a separate multiplication
    // with the checks of binary. The recursion ends after one step, because rms_norm passes a null
    // weight.
    if (weight && !one_row) return mul(ctx, rms_norm(ctx, a, eps), weight);
    Tensor* t = make_op(ctx, Op::RMS_NORM, Type::F32, a->ne, a, weight);
    set_op_param(t, 0, eps);
    return t;
}

// x is laid out as [T, C], so alpha is counted against ne[1] and not against the row length: x of
// [100, 8] needs 8 values.
Tensor* snake(Context* ctx, Tensor* x, Tensor* alpha, float eps) {
    if (!is_poison(x) && !is_poison(alpha)) {
        if (x->type != Type::F32 || x->nb[0] != sizeof(float)) {
            return poison(ctx, "snake", "input must be F32 with contiguous rows", x->ne);
        }
        if (alpha->type != Type::F32 || !is_contiguous(alpha) || nelements(alpha) != x->ne[1]) {
            return poison(ctx, "snake", "alpha must be F32 with one contiguous value per channel", x->ne);
        }
    }
    Tensor* t = make_op(ctx, Op::SNAKE, Type::F32, x->ne, x, alpha);
    set_op_param(t, 0, eps);
    return t;
}

// Starts from the node snake builds and adds two sources to it, so the op stays SNAKE and the
// presence of sources 2 and 3 tells the two forms apart. Both scale and shift are required.
Tensor* affine_snake(Context* ctx, Tensor* x, Tensor* scale, Tensor* shift, Tensor* alpha, float eps) {
    Tensor* t = snake(ctx, x, alpha, eps);
    // Returning here keeps snake's own error message.
    if (is_poison(t)) return t;
    for (const Tensor* v : {scale, shift}) {
        if (!v || is_poison(v) || v->type != Type::F32 || !is_contiguous(v) || nelements(v) != x->ne[1]) {
            return poison(ctx, "affine_snake", "scale and shift must be F32 with one contiguous value per channel",
                          x->ne);
        }
    }
    t->src[2] = scale;
    t->src[3] = shift;
    return t;
}

// Unlike binary, this repeats nothing: a and b must agree in every extent, and the result has that
// same shape.
Tensor* swiglu_split(Context* ctx, Tensor* a, Tensor* b) {
    if (!is_poison(a) && !is_poison(b)) {
        const bool rows = a->nb[0] == sizeof(float) && b->nb[0] == sizeof(float);
        if (a->type != Type::F32 || b->type != Type::F32 || !rows) {
            return poison(ctx, "swiglu_split", "operands must be F32 with contiguous rows", a->ne);
        }
        if (!are_same_shape(a, b)) return poison(ctx, "swiglu_split", "operands must have one shape", a->ne);
    }
    return make_op(ctx, Op::SWIGLU, Type::F32, a->ne, a, b);
}

}  // namespace tensor
