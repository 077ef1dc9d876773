/*
 * Computes the elementwise nodes of the graph, plus sum, repeat and RMS normalisation, one row of
 * dimension 0 at a time. Except for the sum, each operation numbers the rows of dst from zero,
 * gives ranges of them to the thread pool in chunks sized by row_grain, and turns a row number
 * back into three indices inside the worker. The arithmetic goes through tables of row kernels
 * picked by SIMD level, or through small local lambdas. Binary and unary nodes run straight on
 * packed floats when they can and otherwise convert each row through float buffers owned by the
 * chunk.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "context.h"
#include "cpu/compute.h"
#include "cpu/cpu_features.h"
#include "cpu/elementwise_kernels.h"
#include "cpu/lanes.h"
#include "cpu/rows.h"
#include "cpu/thread_pool.h"

namespace tensor::cpu {

namespace {

// Rows per chunk so that one chunk is worth a thread's wake-up: nodes smaller than that run on the
// calling thread. `cost` weighs one element against a plain add.
int64_t row_grain(int64_t ne0, int64_t cost) {
    // With cost 1, rows of 1024 elements go 8 to a chunk. The inner max keeps an empty row from
    // dividing by zero, and the outer one keeps the grain at one row when a row alone exceeds
    // kMinWork.
    constexpr int64_t kMinWork = 8192;
    return std::max<int64_t>(1, kMinWork / std::max<int64_t>(1, ne0 * cost));
}

// The kernels step through consecutive floats, so an F32 view with a wider element stride, such as
// a transposed one, has to take the converting path.
bool is_f32_rows(const Tensor* t) { return t->type == Type::F32 && t->nb[0] == sizeof(float); }

// The function is a template argument rather than a runtime pointer, so each instance has the
// plain kernel signature and the call can be inlined. Each x[i] is read before y[i] is written, so
// x and y may be the same row.
template <float (*F)(float)>
void scalar_unary(const float* x, float* y, int64_t n) {
    for (int64_t i = 0; i < n; ++i) y[i] = F(x[i]);
}

template <float (*F)(float, float)>
void scalar_binary(const float* a, const float* b, float* y, int64_t n) {
    for (int64_t i = 0; i < n; ++i) y[i] = F(a[i], b[i]);
}

template <float (*F)(float, float)>
void scalar_broadcast(const float* a, float b, float* y, int64_t n) {
    for (int64_t i = 0; i < n; ++i) y[i] = F(a[i], b);
}

// For negative x, exp(-x) overflows long before the result underflows: use the exp(x) form there.
float silu_f(float x) {
    // Each form fails on the other side: at x = 100 the second would be infinity over infinity, a
    // NaN, and at x = -100 this one would give -0 where the second still yields about -3.7e-42.
    if (x >= 0.0f) return x / (1.0f + std::exp(-x));
    const float e = std::exp(x);
    return x * e / (1.0f + e);
}
float exp_f(float x) { return std::exp(x); }
float tanh_f(float x) { return std::tanh(x); }
float sin_f(float x) { return std::sin(x); }
float cos_f(float x) { return std::cos(x); }
float sqr_f(float x) { return x * x; }
float add_f(float x, float y) { return x + y; }
float sub_f(float x, float y) { return x - y; }
float mul_f(float x, float y) { return x * y; }
float div_f(float x, float y) { return x / y; }

struct BinaryFns {
    ew::BinaryFn rows;
    ew::ScalarFn broadcast;
};

// DIV is served by the default case, so the caller must have ruled out other operations first, as
// forward_binary does.
BinaryFns binary_fns(Op op) {
    const ew::Kernels& k = elementwise_kernels_for_cpu();
    switch (op) {
        case Op::ADD: return {k.add, k.add_scalar};
        case Op::SUB: return {k.sub, k.sub_scalar};
        case Op::MUL: return {k.mul, k.mul_scalar};
        default: return {k.div, k.div_scalar};
    }
}

// a (n values) op b repeated every nb_len values.
void apply_binary(const BinaryFns& fns, float* out, const float* a, const float* b, int64_t n, int64_t nb_len) {
    // A single value would otherwise cost one kernel call per element; the scalar form covers the
    // whole row in one.
    if (nb_len == 1) {
        fns.broadcast(a, b[0], out, n);
        return;
    }
    // n must be a whole multiple of nb_len, because each call handles a full nb_len values. With n
    // = 6 and nb_len = 3 the calls start at 0 and 3, both reading b from its beginning.
    for (int64_t start = 0; start < n; start += nb_len) fns.rows(a + start, b, out + start, nb_len);
}

void binary_rows(const ComputeParams& params, Tensor* dst, const BinaryFns& fns) {
    const Tensor* a = dst->src[0];
    const Tensor* b = dst->src[1];
    const int64_t ne0 = dst->ne[0];
    const int64_t ne10 = b->ne[0];
    const bool direct = is_f32_rows(a) && is_f32_rows(b) && dst->type == Type::F32;
    auto rows = [&](int64_t begin, int64_t end) {
        // Each chunk has its own buffers, so threads share none, and on the direct path they are
        // empty and allocate nothing.
        std::vector<float> ta(direct ? 0 : size_t(ne0)), tb(direct ? 0 : size_t(ne10));
        for (int64_t r = begin; r < end; ++r) {
            int64_t i1, i2, i3;
            unravel_row(r, dst->ne, i1, i2, i3);
            const uint8_t* arow = row_ptr(a, i1, i2, i3);
            // The remainders repeat b along the outer dimensions: with b->ne[1] = 2, rows 0 to 3
            // read b's rows 0, 1, 0, 1, and a size of 1 gives index 0. The indices into a are not
            // wrapped, so a must have the shape of dst.
            const uint8_t* brow = row_ptr(b, i1 % b->ne[1], i2 % b->ne[2], i3 % b->ne[3]);
            uint8_t* drow = row_ptr(dst, i1, i2, i3);
            if (direct) {
                apply_binary(fns, reinterpret_cast<float*>(drow), reinterpret_cast<const float*>(arow),
                             reinterpret_cast<const float*>(brow), ne0, ne10);
                continue;
            }
            load_row(a->type, arow, a->nb[0], ne0, ta.data());
            load_row(b->type, brow, b->nb[0], ne10, tb.data());
            // The result replaces the first operand in ta, so the binary kernels must accept an
            // output that is also their first input.
            apply_binary(fns, ta.data(), ta.data(), tb.data(), ne0, ne10);
            store_row(dst->type, ta.data(), ne0, drow, dst->nb[0]);
        }
    };
    ThreadPool::instance().parallel_for(nrows(dst), row_grain(ne0, 1), params.n_threads, rows);
}

// f over every row; `cost` as for row_grain.
template <typename F>
void unary_rows(const ComputeParams& params, Tensor* dst, int64_t cost, F f) {
    const Tensor* a = dst->src[0];
    const int64_t ne0 = dst->ne[0];
    // One source and one result decide the path here; a strided or non-F32 source is gathered into
    // tmp, transformed in place and stored in the type of dst.
    const bool direct = is_f32_rows(a) && dst->type == Type::F32;
    auto rows = [&](int64_t begin, int64_t end) {
        std::vector<float> tmp(direct ? 0 : size_t(ne0));
        for (int64_t r = begin; r < end; ++r) {
            int64_t i1, i2, i3;
            unravel_row(r, dst->ne, i1, i2, i3);
            const uint8_t* arow = row_ptr(a, i1, i2, i3);
            uint8_t* drow = row_ptr(dst, i1, i2, i3);
            if (direct) {
                f(reinterpret_cast<const float*>(arow), reinterpret_cast<float*>(drow), ne0);
                continue;
            }
            load_row(a->type, arow, a->nb[0], ne0, tmp.data());
            // Input and output are the same buffer, so f must work in place.
            f(tmp.data(), tmp.data(), ne0);
            store_row(dst->type, tmp.data(), ne0, drow, dst->nb[0]);
        }
    };
    ThreadPool::instance().parallel_for(nrows(dst), row_grain(ne0, cost), params.n_threads, rows);
}

// Counts such an element as eight adds, so rows of 128 go 8 to a chunk instead of 64.
constexpr int64_t kTranscendentalCost = 8;

}  // namespace

// The AVX tables may be handed out only at the matching level, since their instructions would
// fault on a processor without them. Other levels get the scalar table.
const ew::Kernels& elementwise_kernels_for_cpu() {
    switch (simd_level()) {
        case SimdLevel::AVX512: return ew::kernels_avx512();
        case SimdLevel::AVX2: return ew::kernels_avx2();
        default: return ew::kernels_baseline();
    }
}

namespace ew {

const Kernels& kernels_baseline() {
    // The entries are positional and many share a signature, so two in the wrong order would still
    // compile and silently compute the wrong function. Their order must follow the members of
    // Kernels.
    static const Kernels k = {
        scalar_unary<silu_f>,       scalar_unary<exp_f>,        scalar_unary<tanh_f>,       scalar_unary<sin_f>,
        scalar_unary<cos_f>,        scalar_unary<sqr_f>,        scalar_binary<add_f>,       scalar_binary<sub_f>,
        scalar_binary<mul_f>,       scalar_binary<div_f>,       scalar_broadcast<add_f>,    scalar_broadcast<sub_f>,
        scalar_broadcast<mul_f>,    scalar_broadcast<div_f>,
    };
    return k;
}

}  // namespace ew

bool forward_binary(const ComputeParams& params, Tensor* dst, std::string& error) {
    // An operation outside these four sets the error and leaves dst untouched.
    switch (dst->op) {
        case Op::ADD:
        case Op::SUB:
        case Op::MUL:
        case Op::DIV: binary_rows(params, dst, binary_fns(dst->op)); return true;
        default: error = "not a binary op"; return false;
    }
}

bool forward_unary(const ComputeParams& params, Tensor* dst, std::string& error) {
    // Both parameters are read before the operation is known, but only SCALE and SCALE_BIAS use
    // them.
    const float s = get_op_param<float>(dst, 0);
    const float b = get_op_param<float>(dst, 1);
    const ew::Kernels& k = elementwise_kernels_for_cpu();
    // Builds the row function with s and b captured by value, so it does not depend on this
    // lambda's lifetime. Without bias the addition is skipped entirely, which also keeps a product
    // of -0 from becoming +0.
    auto scaled = [s, b](bool bias) {
        return [s, b, bias](const float* x, float* y, int64_t n) {
            for (int64_t i = 0; i < n; ++i) y[i] = bias ? s * x[i] + b : s * x[i];
        };
    };
    auto step = [](const float* x, float* y, int64_t n) {
        // The comparison is strict and false for NaN, so zero and NaN both give 0.
        for (int64_t i = 0; i < n; ++i) y[i] = x[i] > 0.0f ? 1.0f : 0.0f;
    };
    switch (dst->op) {
        case Op::SCALE: unary_rows(params, dst, 1, scaled(false)); return true;
        case Op::SCALE_BIAS: unary_rows(params, dst, 1, scaled(true)); return true;
        case Op::STEP: unary_rows(params, dst, 1, step); return true;
        case Op::TANH: unary_rows(params, dst, kTranscendentalCost, k.tanh); return true;
        case Op::SILU: unary_rows(params, dst, kTranscendentalCost, k.silu); return true;
        case Op::SIN: unary_rows(params, dst, kTranscendentalCost, k.sin); return true;
        case Op::COS: unary_rows(params, dst, kTranscendentalCost, k.cos); return true;
        case Op::EXP: unary_rows(params, dst, kTranscendentalCost, k.exp); return true;
        case Op::SQR: unary_rows(params, dst, 1, k.sqr); return true;
        default: error = "not a unary op"; return false;
    }
}

bool forward_sum(const ComputeParams&, Tensor* dst, std::string&) {
    const Tensor* a = dst->src[0];
    std::vector<float> tmp(size_t(a->ne[0]));
    // A float total would stop growing by ones at 16777216; double postpones that far beyond. Rows
    // are added in order on the calling thread, so the result does not depend on the thread count.
    double total = 0.0;
    for (int64_t r = 0; r < nrows(a); ++r) {
        int64_t i1, i2, i3;
        unravel_row(r, a->ne, i1, i2, i3);
        load_row(a->type, row_ptr(a, i1, i2, i3), a->nb[0], a->ne[0], tmp.data());
        for (float v : tmp) total += double(v);
    }
    *static_cast<float*>(dst->data) = float(total);
    return true;
}

bool forward_swiglu(const ComputeParams& params, Tensor* dst, std::string&) {
    const Tensor* a = dst->src[0];
    const Tensor* b = dst->src[1];
    const ew::Kernels& k = elementwise_kernels_for_cpu();
    const int64_t ne0 = dst->ne[0];
    const auto rows = [&](int64_t begin, int64_t end) {
        for (int64_t r = begin; r < end; ++r) {
            int64_t i1, i2, i3;
            unravel_row(r, dst->ne, i1, i2, i3);
            auto* y = reinterpret_cast<float*>(row_ptr(dst, i1, i2, i3));
            // Writes silu(a) into dst and then multiplies by b in place, which needs no temporary
            // but means dst must not overlap b. Rows are used as floats without conversion, so all
            // three tensors must hold packed F32.
            k.silu(reinterpret_cast<const float*>(row_ptr(a, i1, i2, i3)), y, ne0);
            k.mul(y, reinterpret_cast<const float*>(row_ptr(b, i1, i2, i3)), y, ne0);
        }
    };
    ThreadPool::instance().parallel_for(nrows(dst), row_grain(ne0, kTranscendentalCost), params.n_threads, rows);
    return true;
}

bool forward_repeat(const ComputeParams& params, Tensor* dst, std::string&) {
    const Tensor* a = dst->src[0];
    const int64_t ne0 = dst->ne[0];
    const int64_t ne00 = a->ne[0];
    const size_t esize = type_size(dst->type);
    const int64_t grain = row_grain(ne0, 1);
    ThreadPool::instance().parallel_for(nrows(dst), grain, params.n_threads, [&](int64_t begin, int64_t end) {
        for (int64_t r = begin; r < end; ++r) {
            int64_t i1, i2, i3;
            unravel_row(r, dst->ne, i1, i2, i3);
            // Outer indices wrap around the size of a, and the copy below wraps the inner one:
            // with ne00 = 2 and ne0 = 6 the elements read are 0, 1, 0, 1, 0, 1.
            const uint8_t* arow = row_ptr(a, i1 % a->ne[1], i2 % a->ne[2], i3 % a->ne[3]);
            uint8_t* drow = row_ptr(dst, i1, i2, i3);
            // Elements move as raw bytes, so any type works as long as a and dst share it. The
            // source honours its stride, while dst is written packed.
            for (int64_t i = 0; i < ne0; ++i) std::memcpy(drow + i * esize, arow + (i % ne00) * a->nb[0], esize);
        }
    });
    return true;
}

namespace {

// y = x / sqrt(mean(x^2) + eps), times w when given, for one row; the squares are summed in double
// over W/2-lane partial sums, so no addition waits for the one before it.
template <int W>
[[gnu::always_inline]] inline void rms_norm_row(const float* __restrict x, const float* __restrict w,
                                                float* __restrict y, int64_t n, float eps) {
    using V = typename Lanes<float, W>::type;
    using VH = typename Lanes<float, W / 2>::type;
    using VD = typename Lanes<double, W / 2>::type;
    // W floats widen to two vectors of W/2 doubles, so each half gets its own running sum.
    VD lo = {}, hi = {};
    int64_t i = 0;
    for (; i + W <= n; i += W) {
        VH a, b;
        std::memcpy(&a, x + i, sizeof(VH));
        std::memcpy(&b, x + i + W / 2, sizeof(VH));
        const VD da = __builtin_convertvector(a, VD), db = __builtin_convertvector(b, VD);
        mul_add(da, da, lo, lo);
        mul_add(db, db, hi, hi);
    }
    double sum = 0.0;
    // The grouping of the additions depends on W, so the last bits of the sum can differ between
    // SIMD levels.
    for (int l = 0; l < W / 2; ++l) sum += lo[l] + hi[l];
    for (; i < n; ++i) sum += double(x[i]) * double(x[i]);
    // For x = {3, 4} and a negligible eps the mean square is 12.5 and the factor about 0.283,
    // giving 0.849 and 1.131. A positive eps keeps the factor finite for a row of zeros. An empty
    // row makes the mean 0/0, but then no element uses it.
    const float factor = 1.0f / std::sqrt(float(sum / double(n)) + eps);
    for (i = 0; i + W <= n; i += W) {
        V v, s;
        std::memcpy(&v, x + i, sizeof(V));
        v *= factor;
        // The factor is applied before the weight, as in the tail loop, so an element's rounding
        // does not depend on which loop handles it.
        if (w) {
            std::memcpy(&s, w + i, sizeof(V));
            v *= s;
        }
        std::memcpy(y + i, &v, sizeof(V));
    }
    for (; i < n; ++i) y[i] = w ? (x[i] * factor) * w[i] : x[i] * factor;
}

// The template is forced inline so that its body is compiled with this wrapper's instruction set;
// the wrapper is what the function pointer refers to.
[[gnu::target("avx512f,avx512vl,avx512dq,fma")]] void rms_norm_row_avx512(const float* x, const float* w, float* y,
                                                                        int64_t n, float eps) {
    rms_norm_row<16>(x, w, y, n, eps);
}
[[gnu::target("avx2,fma")]] void rms_norm_row_avx2(const float* x, const float* w, float* y, int64_t n, float eps) {
    rms_norm_row<8>(x, w, y, n, eps);
}
void rms_norm_row_baseline(const float* x, const float* w, float* y, int64_t n, float eps) {
    rms_norm_row<4>(x, w, y, n, eps);
}

using RmsNormRowFn = void (*)(const float*, const float*, float*, int64_t, float);

// A level not named here ends up with the baseline, whose four-lane form needs no target
// attribute.
RmsNormRowFn rms_norm_row_for_cpu() {
    switch (simd_level()) {
        case SimdLevel::AVX512: return rms_norm_row_avx512;
        case SimdLevel::AVX2: return rms_norm_row_avx2;
        case SimdLevel::BASELINE: break;
    }
    return rms_norm_row_baseline;
}

}  // namespace

bool forward_rms_norm(const ComputeParams& params, Tensor* dst, std::string&) {
    const Tensor* a = dst->src[0];
    // The optional weight is one packed row of ne0 floats applied to every row of a. The row
    // function's pointers are __restrict, so dst must not overlap a or the weight.
    const float* weight = dst->src[1] ? static_cast<const float*>(dst->src[1]->data) : nullptr;
    const float eps = get_op_param<float>(dst, 0);
    const int64_t ne0 = a->ne[0];
    const RmsNormRowFn row_fn = rms_norm_row_for_cpu();
    const auto rows = [&](int64_t begin, int64_t end) {
        for (int64_t r = begin; r < end; ++r) {
            int64_t i1, i2, i3;
            unravel_row(r, dst->ne, i1, i2, i3);
            const auto* x = reinterpret_cast<const float*>(row_ptr(a, i1, i2, i3));
            row_fn(x, weight, reinterpret_cast<float*>(row_ptr(dst, i1, i2, i3)), ne0, eps);
        }
    };
    ThreadPool::instance().parallel_for(nrows(dst), row_grain(ne0, 1), params.n_threads, rows);
    return true;
}

}  // namespace tensor::cpu
