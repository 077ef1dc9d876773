/*
 * Makes tensors that look at another tensor's memory with new extents and strides, along with the
 * copy and cast nodes. The view_* functions go through view_nd, which fills in unstated strides,
 * and checked_view, which keeps the view inside its source; the reshapes go through reshape_to. A
 * broken rule gives a poison tensor with a message, while views and reshapes of a poison source
 * skip the checks and pass it on.
 */
#include <algorithm>
#include <string>

#include "context.h"

namespace tensor {

namespace {

Tensor* checked_view(Context* ctx, Tensor* a, const int64_t ne[MAX_DIMS], const size_t nb[MAX_DIMS], size_t offset) {
    if (is_poison(a)) return make_view(ctx, Op::VIEW, a, ne, nb, offset);
    for (int i = 0; i < MAX_DIMS; ++i) {
        // Must come before nbytes and the block arithmetic, which need extents of zero or more.
        if (ne[i] < 0) return poison(ctx, "view", "negative extent");
    }
    if (ne[0] % blck_size(a->type) != 0) return poison(ctx, "view", "ne[0] is not a whole number of blocks", ne);
    // A tensor on the stack that carries just type, extents and strides, so nbytes can measure the
    // view's span before anything is made in ctx.
    Tensor probe;
    probe.type = a->type;
    for (int i = 0; i < MAX_DIMS; ++i) {
        probe.ne[i] = ne[i];
        probe.nb[i] = nb[i];
    }
    const size_t size = nbytes(&probe);
    // Testing offset first keeps the unsigned subtraction from wrapping, and not adding offset to
    // size avoids overflow. With a source of 100 bytes and an offset of 40, a view may span up to
    // 60.
    if (offset > nbytes(a) || size > nbytes(a) - offset) {
        return poison(ctx, "view",
                      "view of " + std::to_string(size) + " bytes at offset " + std::to_string(offset) +
                          " exceeds its source of " + std::to_string(nbytes(a)) + " bytes",
                      ne);
    }
    return make_view(ctx, Op::VIEW, a, ne, nb, offset);
}

// n_stated is how many of nb1 to nb3 the caller supplied; the others are derived as if packed. An
// F32 view_2d of [4, 3] with nb1 = 64 gets strides 4, 64, 192, 192, so gaps between rows are kept.
Tensor* view_nd(Context* ctx, Tensor* a, const int64_t ne[MAX_DIMS], size_t nb1, size_t nb2, size_t nb3,
                int n_stated, size_t offset) {
    size_t nb[MAX_DIMS] = {type_size(a->type), nb1, nb2, nb3};
    // Rows are measured in blocks, so 64 values of Q4_0 take 2 * 18 = 36 bytes.
    if (n_stated < 1) nb[1] = nb[0] * size_t(ne[0] / blck_size(a->type));
    for (int i = std::max(n_stated + 1, 2); i < MAX_DIMS; ++i) nb[i] = nb[i - 1] * size_t(ne[i - 1]);
    return checked_view(ctx, a, ne, nb, offset);
}

// Gives the same bytes a new shape with packed strides, which is right only if the source is
// contiguous and the element count stays equal. Reshaping F32 [6, 4] to [3, 8] gives strides 4,
// 12, 96, 96.
Tensor* reshape_to(Context* ctx, Tensor* a, const int64_t ne[MAX_DIMS]) {
    if (is_poison(a)) return make_op(ctx, Op::RESHAPE, a->type, ne, a);
    if (!is_contiguous(a)) return poison(ctx, "reshape", "source is not contiguous", ne);
    if (ne[0] < 0 || ne[1] < 0 || ne[2] < 0 || ne[3] < 0) return poison(ctx, "reshape", "negative extent");
    if (ne[0] * ne[1] * ne[2] * ne[3] != nelements(a)) {
        return poison(ctx, "reshape", "element counts differ", ne);
    }
    if (ne[0] % blck_size(a->type) != 0) return poison(ctx, "reshape", "ne[0] is not a whole number of blocks", ne);
    size_t nb[MAX_DIMS] = {type_size(a->type), type_size(a->type) * size_t(ne[0] / blck_size(a->type)), 0, 0};
    for (int i = 2; i < MAX_DIMS; ++i) nb[i] = nb[i - 1] * size_t(ne[i - 1]);
    return make_view(ctx, Op::RESHAPE, a, ne, nb, 0);
}

// Block types are addressed by whole blocks, so their elements cannot be strided.
bool blocks_addressable(const Tensor* t) { return blck_size(t->type) == 1 || t->nb[0] == type_size(t->type); }

// F32 is the hub: two different types convert only if one of them is F32, so F16 to BF16 takes two
// casts. I32 goes to F32 but not back.
bool cpy_supported(Type from, Type to) {
    if (from == to) return type_is_known(from);
    if (to == Type::F32) return from == Type::F16 || from == Type::BF16 || from == Type::Q8_0 || from == Type::I32;
    if (from == Type::F32) return to == Type::F16 || to == Type::BF16 || to == Type::Q8_0;
    return false;
}

}  // namespace

Tensor* view_1d(Context* ctx, Tensor* a, int64_t ne0, size_t offset) {
    const int64_t ne[MAX_DIMS] = {ne0, 1, 1, 1};
    return view_nd(ctx, a, ne, 0, 0, 0, 0, offset);
}

Tensor* view_2d(Context* ctx, Tensor* a, int64_t ne0, int64_t ne1, size_t nb1, size_t offset) {
    const int64_t ne[MAX_DIMS] = {ne0, ne1, 1, 1};
    return view_nd(ctx, a, ne, nb1, 0, 0, 1, offset);
}

Tensor* view_3d(Context* ctx, Tensor* a, int64_t ne0, int64_t ne1, int64_t ne2, size_t nb1, size_t nb2,
                size_t offset) {
    const int64_t ne[MAX_DIMS] = {ne0, ne1, ne2, 1};
    return view_nd(ctx, a, ne, nb1, nb2, 0, 2, offset);
}

Tensor* view_4d(Context* ctx, Tensor* a, int64_t ne0, int64_t ne1, int64_t ne2, int64_t ne3, size_t nb1,
                size_t nb2, size_t nb3, size_t offset) {
    const int64_t ne[MAX_DIMS] = {ne0, ne1, ne2, ne3};
    return view_nd(ctx, a, ne, nb1, nb2, nb3, 3, offset);
}

// Only the extents of shape are used; its data is not read and it does not become an operand.
Tensor* reshape(Context* ctx, Tensor* a, const Tensor* shape) {
    if (is_poison(shape)) return poison(ctx, "reshape", "target shape is poison", shape->ne);
    return reshape_to(ctx, a, shape->ne);
}

Tensor* reshape_1d(Context* ctx, Tensor* a, int64_t ne0) {
    const int64_t ne[MAX_DIMS] = {ne0, 1, 1, 1};
    return reshape_to(ctx, a, ne);
}

Tensor* reshape_2d(Context* ctx, Tensor* a, int64_t ne0, int64_t ne1) {
    const int64_t ne[MAX_DIMS] = {ne0, ne1, 1, 1};
    return reshape_to(ctx, a, ne);
}

Tensor* reshape_3d(Context* ctx, Tensor* a, int64_t ne0, int64_t ne1, int64_t ne2) {
    const int64_t ne[MAX_DIMS] = {ne0, ne1, ne2, 1};
    return reshape_to(ctx, a, ne);
}

Tensor* reshape_4d(Context* ctx, Tensor* a, int64_t ne0, int64_t ne1, int64_t ne2, int64_t ne3) {
    const int64_t ne[MAX_DIMS] = {ne0, ne1, ne2, ne3};
    return reshape_to(ctx, a, ne);
}

// axes[i] is the place where source dimension i ends up. Extents and strides move together and no
// data moves: [64, 8, 22] with axes 0, 2, 1, 3 becomes [64, 22, 8]. Repeated or out-of-range axes
// are refused, as they would leave entries of ne and nb unset.
Tensor* permute(Context* ctx, Tensor* a, int ax0, int ax1, int ax2, int ax3) {
    const int axes[MAX_DIMS] = {ax0, ax1, ax2, ax3};
    bool seen[MAX_DIMS] = {};
    for (int ax : axes) {
        if (ax < 0 || ax >= MAX_DIMS || seen[ax]) return poison(ctx, "permute", "axes are not a permutation of 0..3");
        seen[ax] = true;
    }
    int64_t ne[MAX_DIMS];
    size_t nb[MAX_DIMS];
    for (int i = 0; i < MAX_DIMS; ++i) {
        ne[axes[i]] = a->ne[i];
        nb[axes[i]] = a->nb[i];
    }
    Tensor* t = make_view(ctx, Op::PERMUTE, a, ne, nb, 0);
    for (int i = 0; i < MAX_DIMS; ++i) t->op_params[i] = axes[i];
    return t;
}

Tensor* transpose(Context* ctx, Tensor* a) { return permute(ctx, a, 1, 0, 2, 3); }

Tensor* cont(Context* ctx, Tensor* a) {
    if (!blocks_addressable(a)) return poison(ctx, "cont", "quantised source needs contiguous blocks", a->ne);
    return make_op(ctx, Op::CONT, a->type, a->ne, a);
}

// Copies a into b's memory with b's type and shape. The result is a view of b, so later nodes that
// read it see the copied values and depend on the copy. Shapes may differ as long as the element
// counts agree.
Tensor* cpy(Context* ctx, Tensor* a, Tensor* b) {
    if (is_poison(a) || is_poison(b)) return make_op(ctx, Op::CPY, b->type, b->ne, a, b);
    if (nelements(a) != nelements(b)) return poison(ctx, "cpy", "element counts differ", b->ne);
    if (!cpy_supported(a->type, b->type)) {
        return poison(ctx, "cpy", std::string("no conversion from ") + type_name(a->type) + " to " +
                                      type_name(b->type), b->ne);
    }
    if (!blocks_addressable(a)) return poison(ctx, "cpy", "quantised source needs contiguous blocks", b->ne);
    // Writing through a view changes the memory of its source, so the constant flag is read from
    // there.
    const Tensor* root = b->view_src ? b->view_src : b;
    if (root->flags & FLAG_CONSTANT) return poison(ctx, "cpy", "destination is a constant", b->ne);
    // A quantised block is written as a unit, so the destination may not have gaps between blocks
    // or end a row inside one.
    if (blck_size(b->type) > 1 && (b->nb[0] != type_size(b->type) || b->ne[0] % blck_size(b->type) != 0)) {
        return poison(ctx, "cpy", "quantised destination needs whole contiguous rows", b->ne);
    }
    Tensor* t = make_view(ctx, Op::CPY, b, b->ne, b->nb, 0);
    // make_view was given only the destination; here the node gets both operands, the value to
    // read first and the target second.
    t->src[0] = a;
    t->src[1] = b;
    return t;
}

Tensor* cast(Context* ctx, Tensor* a, Type type) {
    // Checked before new_tensor, so a refused conversion creates no destination.
    if (!cpy_supported(a->type, type)) {
        return poison(ctx, "cast", std::string("no conversion from ") + type_name(a->type) + " to " + type_name(type),
                      a->ne);
    }
    Tensor* b = new_tensor(ctx, type, MAX_DIMS, a->ne);
    return cpy(ctx, a, b);
}

}  // namespace tensor
