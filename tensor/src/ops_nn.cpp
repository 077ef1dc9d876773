/*
 * Builds the graph nodes for matrix products, softmax, rotary positions and attention, without
 * computing anything. Helpers return an empty string when operands fit and a message otherwise,
 * which the builders turn into a poison tensor of the expected result shape. Fused forms call a
 * simpler builder first, return early if it failed, then check their additional operands and
 * attach them to fixed source slots of the same node. Those source and parameter indexes are the
 * contract with whatever executes the node, so they must change together with it.
 */
#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "context.h"

namespace tensor {

namespace {

// Only the step between elements of a row is tested, so views with gaps between rows still pass.
bool rows_contiguous(const Tensor* t) { return t->nb[0] == type_size(t->type); }

std::string mul_mat_error(const Tensor* a, const Tensor* b) {
    if (a->type != Type::F32 && a->type != Type::F16 && a->type != Type::BF16 && a->type != Type::Q8_0) {
        return std::string("weight type ") + type_name(a->type) + " is not supported";
    }
    if (b->type != Type::F32 && b->type != Type::F16) return "activations must be F32 or F16";
    if (a->ne[0] != b->ne[0]) {
        return "inner extents differ (" + std::to_string(a->ne[0]) + " vs " + std::to_string(b->ne[0]) + ")";
    }
    // The zero tests must come first, since they keep the remainders from dividing by zero. Planes
    // of a are reused over b: 2 planes in a serve 6 in b, but not 5.
    if (a->ne[2] == 0 || a->ne[3] == 0 || b->ne[2] % a->ne[2] != 0 || b->ne[3] % a->ne[3] != 0) {
        return "planes of the second operand are not a multiple of the first's";
    }
    if (!rows_contiguous(a) || !rows_contiguous(b)) return "rows must be contiguous";
    return {};
}

std::string soft_max_error(const Tensor* a, const Tensor* mask, float max_bias) {
    if (a->type != Type::F32 || !rows_contiguous(a)) return "input must be F32 with contiguous rows";
    if (max_bias != 0.0f) return "max_bias must be 0";
    // The mask is optional, and everything below reads it.
    if (!mask) return {};
    if (mask->type != Type::F32 && mask->type != Type::F16) return "mask must be F16 or F32";
    if (!rows_contiguous(mask)) return "mask rows must be contiguous";
    if (mask->ne[0] != a->ne[0]) return "mask width differs from the input's";
    // A mask with more rows than the input is accepted, so one made for a longer sequence can be
    // reused.
    if (mask->ne[1] < a->ne[1]) return "mask has fewer rows than the input";
    // Broadcasting runs from the mask to the input here, so the input's planes must be a multiple
    // of the mask's.
    if (mask->ne[2] == 0 || mask->ne[3] == 0 || a->ne[2] % mask->ne[2] != 0 || a->ne[3] % mask->ne[3] != 0) {
        return "mask planes do not broadcast";
    }
    return {};
}

std::string rope_error(const Tensor* a, const Tensor* pos, const Tensor* c, int n_dims, int mode, float ext_factor) {
    if ((a->type != Type::F32 && a->type != Type::F16) || !rows_contiguous(a)) {
        return "input must be F32 or F16 with contiguous rows";
    }
    if (a->ne[3] != 1) return "input must be [D, H, T, 1]";
    // Testing both ne[0] and the total count forces the remaining extents to 1. T is the input's
    // third extent, after width and heads.
    if (pos->type != Type::I32 || pos->ne[0] != a->ne[2] || nelements(pos) != a->ne[2]) {
        return "positions must be I32 [T]";
    }
    // Dimensions are rotated in pairs, hence the even count. n_dims may be smaller than the row
    // width.
    if (n_dims <= 0 || n_dims % 2 != 0 || n_dims > a->ne[0]) return "n_dims must be even and at most the width";
    if (mode != ROPE_TYPE_NORM && mode != ROPE_TYPE_NEOX) return "mode " + std::to_string(mode) + " is not supported";
    if (ext_factor != 0.0f) return "ext_factor must be 0";
    // One factor serves one pair, so n_dims = 64 needs at least 32 of them; a longer tensor is
    // accepted.
    if (c && (c->type != Type::F32 || nelements(c) < n_dims / 2)) return "frequency factors must be F32 [n_dims/2]";
    return {};
}

}  // namespace

Tensor* mul_mat(Context* ctx, Tensor* a, Tensor* b) {
    // Both operands have the inner extent in ne[0]: a [512, 256] and b [512, 10] give [256, 10].
    // The result is F32 whatever the operand types.
    const int64_t ne[MAX_DIMS] = {a->ne[1], b->ne[1], b->ne[2], b->ne[3]};
    if (!is_poison(a) && !is_poison(b)) {
        const std::string error = mul_mat_error(a, b);
        if (!error.empty()) return poison(ctx, "mul_mat", error, ne);
    }
    return make_op(ctx, Op::MUL_MAT, Type::F32, ne, a, b);
}

void mul_mat_set_prec(Tensor*, Prec) {}

Tensor* mul_mat_add(Context* ctx, Tensor* a, Tensor* b, Tensor* c, float scale) {
    Tensor* t = mul_mat(ctx, a, b);
    if (is_poison(t)) return t;
    // The addend must match the product in all extents, as nothing is broadcast here. Its rows
    // have to be packed floats, but the rows themselves may be apart.
    const bool fits = c && !is_poison(c) && c->type == Type::F32 && c->nb[0] == sizeof(float) &&
                      std::equal(c->ne, c->ne + MAX_DIMS, t->ne);
    if (!fits) {
        return poison(ctx, "mul_mat_add", "addend must be F32 of the product's shape with contiguous rows", t->ne);
    }
    t->src[2] = c;
    set_op_param(t, 0, scale);
    return t;
}

Tensor* mul_mat_swiglu(Context* ctx, Tensor* gate, Tensor* up, Tensor* b) {
    Tensor* t = mul_mat(ctx, gate, b);
    if (is_poison(t)) return t;
    // mul_mat has checked only the gate against b. Requiring the same type, extents and element
    // step makes those checks hold for up as well.
    const bool fits = up && !is_poison(up) && up->type == gate->type &&
                      std::equal(up->ne, up->ne + MAX_DIMS, gate->ne) && up->nb[0] == gate->nb[0];
    if (!fits) return poison(ctx, "mul_mat_swiglu", "up must have the gate's type and shape", t->ne);
    // up goes to source 3, leaving source 2 to the addend of mul_mat_add.
    t->src[3] = up;
    return t;
}

Tensor* mul_mat_stacked(Context* ctx, std::initializer_list<Tensor*> weights, Tensor* b) {
    const std::vector<Tensor*> w(weights);
    int64_t M = 0;
    // The sum is taken before missing weights are refused, hence the null test. Row counts add up:
    // weights with 256, 256 and 128 rows give an M of 640.
    for (const Tensor* a : w) M += a ? a->ne[1] : 0;
    const int64_t ne[MAX_DIMS] = {M, b->ne[1], b->ne[2], b->ne[3]};
    if (w.empty() || w.size() > 1 + std::size(MUL_MAT_STACKED_SRC)) {
        return poison(ctx, "mul_mat_stacked", "one to three weights", ne);
    }
    if (std::any_of(w.begin(), w.end(), [](const Tensor* a) { return !a || is_poison(a); }) || is_poison(b)) {
        return poison(ctx, "mul_mat_stacked", "a weight is missing or failed", ne);
    }
    for (const Tensor* a : w) {
        std::string error = mul_mat_error(a, b);
        // Weights are compared with the first one. Their row counts may differ, since only those
        // are stacked.
        if (error.empty() && (a->type != w[0]->type || a->ne[0] != w[0]->ne[0] || a->ne[2] != 1 || a->ne[3] != 1)) {
            error = "weights must be 2D, of one type and inner extent";
        }
        if (!error.empty()) return poison(ctx, "mul_mat_stacked", error, ne);
    }
    Tensor* t = make_op(ctx, Op::MUL_MAT, Type::F32, ne, w[0], b);
    // The first weight sits in source 0 with b after it, so the others go to the slots listed in
    // MUL_MAT_STACKED_SRC: w[1] uses entry 0 and w[2] entry 1. The size test above keeps the index
    // inside that table.
    for (size_t i = 1; i < w.size(); ++i) t->src[MUL_MAT_STACKED_SRC[i - 1]] = w[i];
    return t;
}

Tensor* soft_max_ext(Context* ctx, Tensor* a, Tensor* mask, float scale, float max_bias) {
    if (!is_poison(a) && !is_poison(mask)) {
        const std::string error = soft_max_error(a, mask, max_bias);
        if (!error.empty()) return poison(ctx, "soft_max_ext", error, a->ne);
    }
    Tensor* t = make_op(ctx, Op::SOFT_MAX, Type::F32, a->ne, a, mask);
    set_op_param(t, 0, scale);
    set_op_param(t, 1, max_bias);
    return t;
}

// With no mask and a scale of 1 this is the plain softmax over the same op.
Tensor* soft_max(Context* ctx, Tensor* a) { return soft_max_ext(ctx, a, nullptr, 1.0f, 0.0f); }

Tensor* rope_ext(Context* ctx, Tensor* a, Tensor* pos, Tensor* c, int n_dims, int mode, int n_ctx_orig,
                 float freq_base, float freq_scale, float ext_factor, float attn_factor, float beta_fast,
                 float beta_slow) {
    if (!is_poison(a) && !is_poison(pos) && !is_poison(c)) {
        const std::string error = rope_error(a, pos, c, n_dims, mode, ext_factor);
        if (!error.empty()) return poison(ctx, "rope_ext", error, a->ne);
    }
    Tensor* t = make_op(ctx, Op::ROPE, a->type, a->ne, a, pos, c);
    // The slot numbers are fixed positions, with 0 and 3 left unset here. attention_rope writes
    // the same values to the same slots, so a change has to be made in both.
    t->op_params[1] = n_dims;
    t->op_params[2] = mode;
    t->op_params[4] = n_ctx_orig;
    set_op_param(t, 5, freq_base);
    set_op_param(t, 6, freq_scale);
    set_op_param(t, 7, ext_factor);
    set_op_param(t, 8, attn_factor);
    set_op_param(t, 9, beta_fast);
    set_op_param(t, 10, beta_slow);
    return t;
}

namespace {

std::string attention_error(const Tensor* q, const Tensor* k, const Tensor* v, const Tensor* mask) {
    const bool types = q->type == Type::F32 && (k->type == Type::F32 || k->type == Type::F16) && v->type == k->type &&
                       rows_contiguous(q) && rows_contiguous(k) && rows_contiguous(v);
    if (!types) return "q must be F32, k and v both F32 or both F16, with contiguous rows";
    // k->ne[2] > 0 stands before the remainder to avoid dividing by zero. Query heads are ne[1]
    // while key and value heads are ne[2]. H = 8 with H_kv = 2 lets each key head serve 4 query
    // heads; H_kv = 3 is refused.
    const bool shapes = k->ne[0] == q->ne[0] && v->ne[0] == q->ne[0] && v->ne[1] == k->ne[1] && v->ne[2] == k->ne[2] &&
                        k->ne[2] > 0 && q->ne[1] % k->ne[2] == 0 && q->ne[3] == 1 && k->ne[3] == 1 && v->ne[3] == 1 &&
                        k->ne[1] > 0;
    if (!shapes) return "q [D, H, n], k and v [D, L, H_kv] with H a multiple of H_kv";
    // A mask row spans the L keys, and there must be at least one row per query, so a taller mask
    // passes. It has a single plane, shared by all heads.
    const bool mask_ok = !mask || ((mask->type == Type::F32 || mask->type == Type::F16) && rows_contiguous(mask) &&
                                   mask->ne[0] == k->ne[1] && mask->ne[1] >= q->ne[2] && mask->ne[2] == 1 &&
                                   mask->ne[3] == 1);
    return mask_ok ? std::string() : "mask must be F16 or F32 [L, >= n]";
}

// Positions I32 [count], one per row.
bool positions_fit(const Tensor* positions, int64_t count) {
    // A null tensor does not fit, so key positions are required wherever this is used.
    return positions && positions->type == Type::I32 && positions->ne[0] == count && nelements(positions) == count;
}

}  // namespace

Tensor* attention(Context* ctx, Tensor* q, Tensor* k, Tensor* v, Tensor* mask, float scale) {
    // The result has q's layout [D, H, n], not the layout of k and v.
    const int64_t ne[MAX_DIMS] = {q->ne[0], q->ne[1], q->ne[2], 1};
    if (!is_poison(q) && !is_poison(k) && !is_poison(v) && !is_poison(mask)) {
        const std::string error = attention_error(q, k, v, mask);
        if (!error.empty()) return poison(ctx, "attention", error, ne);
    }
    Tensor* t = make_op(ctx, Op::ATTENTION, Type::F32, ne, {q, k, v, mask});
    set_op_param(t, 0, scale);
    return t;
}

Tensor* attention_rope(Context* ctx, Tensor* q, Tensor* k, Tensor* v, Tensor* mask, float scale,
                       const AttentionRope& rope) {
    const int64_t ne[MAX_DIMS] = {q->ne[0], q->ne[1], q->ne[2], 1};
    // The plain attention node is built first, so its operand checks are done before the rotary
    // ones.
    Tensor* t = attention(ctx, q, k, v, mask, scale);
    if (is_poison(t) || is_poison(rope.q_positions) || is_poison(rope.k_positions) || is_poison(rope.factors)) {
        return t;
    }
    // This is stricter than attention, which also takes F16 keys. The null test precedes
    // rope_error because that function dereferences the positions.
    std::string error = k->type != Type::F32  ? "k must be F32"
                        : !rope.q_positions   ? "query positions are required"
                                              : rope_error(q, rope.q_positions, rope.factors, rope.n_dims, rope.mode,
                                                           rope.ext_factor);
    // Keys are [D, L, H_kv], so their positions are counted against ne[1], whereas rope_error
    // counts the query positions against q->ne[2].
    if (error.empty() && !positions_fit(rope.k_positions, k->ne[1])) error = "key positions must be I32 [L]";
    if (!error.empty()) return poison(ctx, "attention_rope", error, ne);
    // Sources 0 to 3 hold q, k, v and the mask, so the rotary operands start at 4. Parameter slot
    // 0 already holds the attention scale and must not be overwritten.
    t->src[4] = rope.q_positions;
    t->src[5] = rope.k_positions;
    t->src[6] = rope.factors;
    t->op_params[1] = rope.n_dims;
    t->op_params[2] = rope.mode;
    t->op_params[4] = rope.n_ctx_orig;
    set_op_param(t, 5, rope.freq_base);
    set_op_param(t, 6, rope.freq_scale);
    set_op_param(t, 7, rope.ext_factor);
    set_op_param(t, 8, rope.attn_factor);
    set_op_param(t, 9, rope.beta_fast);
    set_op_param(t, 10, rope.beta_slow);
    return t;
}

Tensor* flash_attn_ext(Context* ctx, Tensor* q, Tensor*, Tensor*, Tensor*, float, float, float) {
    return poison(ctx, "flash_attn_ext", "not provided", q ? q->ne : nullptr);
}

}  // namespace tensor
