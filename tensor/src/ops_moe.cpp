// Operations of mixture-of-experts layers: products with per-column matrices and expert choice.
#include <string>

#include "context.h"

namespace tensor {

namespace {

// Returns an empty string when the operands fit. The type is tested first because the stride test
// that follows compares against that type's element size.
std::string mul_mat_id_error(const Tensor* as, const Tensor* b, const Tensor* ids) {
    if (as->type != Type::F32 && as->type != Type::F16 && as->type != Type::BF16 && as->type != Type::Q8_0) {
        return std::string("matrix type ") + type_name(as->type) + " is not supported";
    }
    if (as->nb[0] != type_size(as->type) || as->ne[3] != 1) return "matrices must be [K, M, n_as] with contiguous rows";
    if (b->type != Type::F32 || b->nb[0] != sizeof(float)) return "activations must be F32 with contiguous rows";
    if (ids->type != Type::I32) return "ids must be I32";
    if (b->ne[0] != as->ne[0]) return "inner extents differ";
    // b has either one column shared by all k choices or one column per choice. With ids [2, 10],
    // b may be [K, 1, 10] or [K, 2, 10].
    const bool shapes = ids->ne[2] == 1 && ids->ne[3] == 1 && b->ne[3] == 1 && b->ne[2] == ids->ne[1] &&
                        (b->ne[1] == 1 || b->ne[1] == ids->ne[0]);
    return shapes ? std::string() : "b must be [K, 1 or k, T] for ids [k, T]";
}

}  // namespace

Tensor* mul_mat_id(Context* ctx, Tensor* as, Tensor* b, Tensor* ids) {
    // One output column of M values per chosen matrix: matrices [64, 32, 8] with ids [2, 10] give
    // [32, 2, 10].
    const int64_t ne[MAX_DIMS] = {as->ne[1], ids->ne[0], ids->ne[1], 1};
    if (!is_poison(as) && !is_poison(b) && !is_poison(ids)) {
        const std::string error = mul_mat_id_error(as, b, ids);
        if (!error.empty()) return poison(ctx, "mul_mat_id", error, ne);
    }
    return make_op(ctx, Op::MUL_MAT_ID, Type::F32, ne, as, b, ids);
}

Tensor* argsort(Context* ctx, Tensor* a, SortOrder order) {
    if (!is_poison(a) && a->type != Type::F32) return poison(ctx, "argsort", "input must be F32", a->ne);
    Tensor* t = make_op(ctx, Op::ARGSORT, Type::I32, a->ne, a);
    t->op_params[0] = int32_t(order);
    // Slot 1 holds the number of indices kept per row, here the full row; top_k uses the same op
    // with a smaller number.
    t->op_params[1] = int32_t(a->ne[0]);
    return t;
}

// A descending ARGSORT whose rows are cut to k: input [8, 10] with k = 2 gives I32 indices of
// shape [2, 10]. Slot 1 and ne[0] must agree.
Tensor* top_k(Context* ctx, Tensor* a, int k) {
    const int64_t ne[MAX_DIMS] = {k, a->ne[1], a->ne[2], a->ne[3]};
    if (!is_poison(a)) {
        if (a->type != Type::F32) return poison(ctx, "top_k", "input must be F32", ne);
        if (k < 1 || k > a->ne[0]) return poison(ctx, "top_k", "k must be in [1, row length]", ne);
    }
    Tensor* t = make_op(ctx, Op::ARGSORT, Type::I32, ne, a);
    t->op_params[0] = int32_t(SortOrder::DESC);
    t->op_params[1] = k;
    return t;
}

Tensor* map_custom1(Context* ctx, Tensor* a, CustomOp1 fun, int n_tasks, void* userdata) {
    if (!fun) return poison(ctx, "map_custom1", "no function", a->ne);
    Tensor* t = make_op(ctx, Op::MAP_CUSTOM1, a->type, a->ne, a);
    // A 64-bit pointer fills two 32-bit slots, so the function takes 0 and 1, userdata 2 and 3,
    // and n_tasks goes to 4. Only the address of userdata is stored, so its target must live until
    // the node has run.
    set_op_pointer(t, 0, reinterpret_cast<const void*>(fun));
    set_op_pointer(t, 2, userdata);
    t->op_params[4] = n_tasks;
    return t;
}

Tensor* map_custom2(Context* ctx, Tensor* a, Tensor* b, CustomOp2 fun, int n_tasks, void* userdata) {
    if (!fun) return poison(ctx, "map_custom2", "no function", a->ne);
    Tensor* t = make_op(ctx, Op::MAP_CUSTOM2, a->type, a->ne, a, b);
    // Same slot layout as map_custom1; the second operand only adds a source.
    set_op_pointer(t, 0, reinterpret_cast<const void*>(fun));
    set_op_pointer(t, 2, userdata);
    t->op_params[4] = n_tasks;
    return t;
}

}  // namespace tensor
