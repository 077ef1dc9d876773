// AVX2 elementwise kernels, the same approximations as the AVX-512 ones (see there) on 8 lanes.
#include <immintrin.h>

#include <cstdint>

#include "cpu/elementwise_kernels.h"

namespace tensor::cpu::ew {

namespace {

using V = __m256;
using VD = __m256d;
constexpr int64_t W = 8;

V splat(float v) { return _mm256_set1_ps(v); }
VD splat_d(double v) { return _mm256_set1_pd(v); }
// -0.0f has just the sign bit set, so and-not clears the sign and leaves the magnitude.
V abs_v(V x) { return _mm256_andnot_ps(splat(-0.0f), x); }

V exp_v(V x) {
    // Beyond these bounds the float result is already settled: e^89 overflows to infinity and
    // e^-104 rounds to 0. The constant comes first in min and max because both return their second
    // operand when one is NaN, which lets a NaN in x through.
    x = _mm256_min_ps(splat(89.0f), _mm256_max_ps(splat(-104.0f), x));
    const V n = _mm256_round_ps(_mm256_mul_ps(x, splat(1.44269504f)), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    // r = x - n*ln2, with ln2 split into 0.693359375 and a small negative correction. The first
    // part has few significant bits, so its product with n is exact and the larger subtraction
    // loses nothing.
    V r = _mm256_fnmadd_ps(n, splat(0.693359375f), x);
    r = _mm256_fnmadd_ps(n, splat(-2.12194440e-4f), r);
    V p = splat(1.0f / 5040.0f);
    p = _mm256_fmadd_ps(p, r, splat(1.0f / 720.0f));
    p = _mm256_fmadd_ps(p, r, splat(1.0f / 120.0f));
    p = _mm256_fmadd_ps(p, r, splat(1.0f / 24.0f));
    p = _mm256_fmadd_ps(p, r, splat(1.0f / 6.0f));
    p = _mm256_fmadd_ps(p, r, splat(0.5f));
    p = _mm256_fmadd_ps(p, r, splat(1.0f));
    p = _mm256_fmadd_ps(p, r, splat(1.0f));
    const __m256i ni = _mm256_cvtps_epi32(n);
    // 2^n is applied as two factors because a single exponent field cannot hold the whole range. x
    // = 89 gives n = 128, which would encode infinity at once, but splits into 64 and 64; x = -104
    // gives n = -150, split into -75 and -75, so the last multiplication underflows gradually.
    const __m256i n1 = _mm256_srai_epi32(ni, 1);
    const __m256i n2 = _mm256_sub_epi32(ni, n1);
    const V s1 = _mm256_castsi256_ps(_mm256_slli_epi32(_mm256_add_epi32(n1, _mm256_set1_epi32(127)), 23));
    const V s2 = _mm256_castsi256_ps(_mm256_slli_epi32(_mm256_add_epi32(n2, _mm256_set1_epi32(127)), 23));
    return _mm256_mul_ps(_mm256_mul_ps(p, s1), s2);
}

V silu_v(V x) {
    // Working from e = exp(-|x|) keeps e at 1 or below, so it cannot overflow. x/(1 + e) serves x
    // >= 0 and x*e/(1 + e) serves x < 0: for x = -1, e = 0.3679 and the result is -0.3679/1.3679 =
    // -0.2689.
    const V e = exp_v(_mm256_sub_ps(_mm256_setzero_ps(), abs_v(x)));
    const V num = _mm256_blendv_ps(x, _mm256_mul_ps(x, e), _mm256_cmp_ps(x, _mm256_setzero_ps(), _CMP_LT_OQ));
    return _mm256_div_ps(num, _mm256_add_ps(splat(1.0f), e));
}

// Both formulas run on every lane and the blend picks one. The rational form covers |x| < 1, where
// 1 - 2/(e^(2|x|) + 1) would lose digits to cancellation. Elsewhere the sign of x is put back at
// the end: x = -2 gives 1 - 2/55.598 = 0.9640, then -0.9640. NaN fails the ordered comparison and
// comes out through the large branch as NaN.
V tanh_v(V x) {
    const V ax = abs_v(x);
    const V x2 = _mm256_mul_ps(x, x);
    V num = _mm256_add_ps(x2, splat(378.0f));
    num = _mm256_fmadd_ps(num, x2, splat(17325.0f));
    num = _mm256_fmadd_ps(num, x2, splat(135135.0f));
    V den = _mm256_fmadd_ps(splat(28.0f), x2, splat(3150.0f));
    den = _mm256_fmadd_ps(den, x2, splat(62370.0f));
    den = _mm256_fmadd_ps(den, x2, splat(135135.0f));
    const V small = _mm256_div_ps(_mm256_mul_ps(x, num), den);
    const V e = exp_v(_mm256_add_ps(ax, ax));
    V large = _mm256_sub_ps(splat(1.0f), _mm256_div_ps(splat(2.0f), _mm256_add_ps(e, splat(1.0f))));
    large = _mm256_or_ps(large, _mm256_and_ps(x, splat(-0.0f)));
    return _mm256_blendv_ps(large, small, _mm256_cmp_ps(ax, splat(1.0f), _CMP_LT_OQ));
}

VD sin_quadrant_pd(VD x, int offset) {
    const VD k = _mm256_round_pd(_mm256_mul_pd(x, splat_d(0.63661977236758134)),
                                 _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    VD r = _mm256_fnmadd_pd(k, splat_d(1.5707963267948966), x);
    r = _mm256_fnmadd_pd(k, splat_d(6.123233995736766e-17), r);
    const VD r2 = _mm256_mul_pd(r, r);
    VD s = splat_d(-1.0 / 39916800.0);
    s = _mm256_fmadd_pd(s, r2, splat_d(1.0 / 362880.0));
    s = _mm256_fmadd_pd(s, r2, splat_d(-1.0 / 5040.0));
    s = _mm256_fmadd_pd(s, r2, splat_d(1.0 / 120.0));
    s = _mm256_fmadd_pd(s, r2, splat_d(-1.0 / 6.0));
    s = _mm256_fmadd_pd(_mm256_mul_pd(s, r2), r, r);
    VD c = splat_d(1.0 / 479001600.0);
    c = _mm256_fmadd_pd(c, r2, splat_d(-1.0 / 3628800.0));
    c = _mm256_fmadd_pd(c, r2, splat_d(1.0 / 40320.0));
    c = _mm256_fmadd_pd(c, r2, splat_d(-1.0 / 720.0));
    c = _mm256_fmadd_pd(c, r2, splat_d(1.0 / 24.0));
    c = _mm256_fmadd_pd(c, r2, splat_d(-0.5));
    c = _mm256_fmadd_pd(c, r2, splat_d(1.0));
    const __m256i q = _mm256_cvtepi32_epi64(_mm_add_epi32(_mm256_cvtpd_epi32(k), _mm_set1_epi32(offset)));
    const VD odd = _mm256_castsi256_pd(_mm256_cmpeq_epi64(_mm256_and_si256(q, _mm256_set1_epi64x(1)),
                                                           _mm256_set1_epi64x(1)));
    const VD sign = _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_and_si256(q, _mm256_set1_epi64x(2)), 62));
    return _mm256_xor_pd(_mm256_blendv_pd(s, c, odd), sign);
}

// Out of line: lanes this large are rare, and inlining this path would keep the common one from
// being inlined into its loops.
template <int OFFSET>
[[gnu::noinline, gnu::cold]] V sin_quadrant_wide(V x) {
    const VD lo = sin_quadrant_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(x)), OFFSET);
    const VD hi = sin_quadrant_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(x, 1)), OFFSET);
    V y = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(lo)), _mm256_cvtpd_ps(hi), 1);
    // k must fit a 32-bit integer for the quadrant, so lanes above 1e9 in magnitude are recomputed
    // one by one with the scalar functions. Bit i of the mask belongs to lane i.
    const int huge = _mm256_movemask_ps(_mm256_cmp_ps(abs_v(x), splat(1e9f), _CMP_GT_OQ));
    if (huge) {
        float xs[W], ys[W];
        _mm256_storeu_ps(xs, x);
        _mm256_storeu_ps(ys, y);
        for (int i = 0; i < W; ++i) {
            if (huge >> i & 1) ys[i] = float(OFFSET ? __builtin_cos(double(xs[i])) : __builtin_sin(double(xs[i])));
        }
        y = _mm256_loadu_ps(ys);
    }
    return y;
}

// The nearest whole k to x / (pi/2), and r = x - k*pi/2 by the parts of pi/2: the first two parts
// have 12 bits, so their products with k are exact and the subtractions cancel exactly.
[[gnu::always_inline]] inline V reduce_half_pi(V x, V& k) {
    k = _mm256_round_ps(_mm256_mul_ps(x, splat(0.636619772f)), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    V r = _mm256_fnmadd_ps(k, splat(kHalfPi[0]), x);
    r = _mm256_fnmadd_ps(k, splat(kHalfPi[1]), r);
    r = _mm256_fnmadd_ps(k, splat(kHalfPi[2]), r);
    return _mm256_fnmadd_ps(k, splat(kHalfPi[3]), r);
}

// sin(r) on [-pi/4, pi/4], given r2 = r*r.
[[gnu::always_inline]] inline V sin_poly(V r, V r2) {
    V s = _mm256_fmadd_ps(splat(kSinPoly[0]), r2, splat(kSinPoly[1]));
    s = _mm256_fmadd_ps(s, r2, splat(kSinPoly[2]));
    return _mm256_fmadd_ps(_mm256_mul_ps(s, r2), r, r);
}

// OFFSET 0 gives the sine and 1 the cosine, since cos(x) = sin(x + pi/2) is one quadrant further
// on. Meant for lanes within kFastSinLimit; sin_quadrant_checked replaces the others.
template <int OFFSET>
[[gnu::always_inline]] inline V sin_quadrant_ps(V x) {
    V k;
    const V r = reduce_half_pi(x, k);
    const V r2 = _mm256_mul_ps(r, r);
    const V s = sin_poly(r, r2);
    V c = _mm256_fmadd_ps(splat(kCosPoly[0]), r2, splat(kCosPoly[1]));
    c = _mm256_fmadd_ps(c, r2, splat(kCosPoly[2]));
    c = _mm256_fmadd_ps(_mm256_mul_ps(r2, r2), c, _mm256_fnmadd_ps(splat(0.5f), r2, splat(1.0f)));
    const __m256i q = _mm256_add_epi32(_mm256_cvtps_epi32(k), _mm256_set1_epi32(OFFSET));
    // blendv looks at the sign bit alone, so shifting bit 0 of q up to bit 31 is enough to select
    // c, without a comparison. The next line moves bit 1 there to flip the sign. Two's complement
    // makes negative quadrants work too: q = -1 has both bits set and yields -cos(r).
    const V odd = _mm256_castsi256_ps(_mm256_slli_epi32(q, 31));
    const V sign = _mm256_castsi256_ps(_mm256_slli_epi32(_mm256_srli_epi32(q, 1), 31));
    return _mm256_xor_ps(_mm256_blendv_ps(s, c, odd), sign);
}

// As on AVX-512: single precision where |x| <= kFastSinLimit, double elsewhere.
template <int OFFSET>
[[gnu::always_inline]] inline V sin_quadrant_checked(V x) {
    // Not-less-or-equal, unordered, so NaN lanes count as wide too. The blend keeps the
    // single-precision result in narrow lanes even when a neighbour is wide, so a value's result
    // does not depend on what shares its vector.
    const V wide = _mm256_cmp_ps(abs_v(x), splat(kFastSinLimit), _CMP_NLE_UQ);
    const V y = sin_quadrant_ps<OFFSET>(x);
    return _mm256_movemask_ps(wide) ? _mm256_blendv_ps(y, sin_quadrant_wide<OFFSET>(x), wide) : y;
}

V sin_v(V x) { return sin_quadrant_checked<0>(x); }
V cos_v(V x) { return sin_quadrant_checked<1>(x); }
V sqr_v(V x) { return _mm256_mul_ps(x, x); }

V add_v(V a, V b) { return _mm256_add_ps(a, b); }
V sub_v(V a, V b) { return _mm256_sub_ps(a, b); }
V mul_v(V a, V b) { return _mm256_mul_ps(a, b); }
V div_v(V a, V b) { return _mm256_div_ps(a, b); }

// The last n < W values through a padded buffer, so that they take the vector lanes' path.
struct Tail {
    float v[W];
    // Reads p just for i < n, so nothing past the end of the input is touched; fill occupies the
    // lanes that store_tail later drops.
    Tail(const float* p, int64_t n, float fill) {
        for (int64_t i = 0; i < W; ++i) v[i] = i < n ? p[i] : fill;
    }
    V load() const { return _mm256_loadu_ps(v); }
};

void store_tail(float* y, V v, int64_t n) {
    float out[W];
    _mm256_storeu_ps(out, v);
    for (int64_t i = 0; i < n; ++i) y[i] = out[i];
}

// F is a template argument, so the compiler can inline it into the loop. With n = 19, whole
// vectors start at 0 and 8 and the tail handles 3 values from 16.
template <V (*F)(V)>
void unary(const float* x, float* y, int64_t n) {
    int64_t i = 0;
    for (; i + W <= n; i += W) _mm256_storeu_ps(y + i, F(_mm256_loadu_ps(x + i)));
    if (i < n) store_tail(y + i, F(Tail(x + i, n - i, 0.0f).load()), n - i);
}

template <V (*F)(V, V)>
void binary(const float* a, const float* b, float* y, int64_t n) {
    int64_t i = 0;
    for (; i + W <= n; i += W) _mm256_storeu_ps(y + i, F(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i)));
    // b is padded with 1 so that the unused lanes of a division compute 0/1 and not 0/0, which
    // would raise the invalid flag.
    if (i < n) store_tail(y + i, F(Tail(a + i, n - i, 0.0f).load(), Tail(b + i, n - i, 1.0f).load()), n - i);
}

// b is the right-hand operand, which matters for sub_v and div_v: they give a[i] - b and a[i] / b.
template <V (*F)(V, V)>
void scalar(const float* a, float b, float* y, int64_t n) {
    const V bv = splat(b);
    int64_t i = 0;
    for (; i + W <= n; i += W) _mm256_storeu_ps(y + i, F(_mm256_loadu_ps(a + i), bv));
    if (i < n) store_tail(y + i, F(Tail(a + i, n - i, 0.0f).load(), bv), n - i);
}

// sin(x)^2 for |x| <= kFastSinLimit with one polynomial: the quadrant's sign drops out, and on odd
// quadrants cos(r)^2 = 1 - sin(r)^2 keeps its precision because it is at least 1/2 there.
[[gnu::always_inline]] inline V sin_squared_ps(V x) {
    // Adding kRoundMagic leaves the rounded quotient in the low mantissa bits. Subtracting it
    // gives k as a float, while the raw bits of biased still hold k's parity, which the shift by
    // 31 below turns into the blend mask.
    const V biased = _mm256_fmadd_ps(x, splat(0.636619772f), splat(kRoundMagic));
    const V k = _mm256_sub_ps(biased, splat(kRoundMagic));
    const V r = _mm256_fnmadd_ps(k, splat(kSnakeHalfPi[1]), _mm256_fnmadd_ps(k, splat(kSnakeHalfPi[0]), x));
    const V r2 = _mm256_mul_ps(r, r);
    const V s = sin_poly(r, r2);
    const V s2 = _mm256_mul_ps(s, s);
    const V odd = _mm256_castsi256_ps(_mm256_slli_epi32(_mm256_castps_si256(biased), 31));
    return _mm256_blendv_ps(s2, _mm256_sub_ps(splat(1.0f), s2), odd);
}

// Computes x + sin(alpha*x)^2 * inv_denom. The range check is on alpha*x, not x, because that
// product is what gets reduced. For x = 1, alpha = 2 and inv_denom = 0.5 the result is 1 +
// 0.8268*0.5 = 1.4134.
[[gnu::always_inline]] inline V snake_v(V x, V alpha, V inv_denom) {
    const V ax = _mm256_mul_ps(x, alpha);
    const V wide = _mm256_cmp_ps(abs_v(ax), splat(kFastSinLimit), _CMP_NLE_UQ);
    V s2 = sin_squared_ps(ax);
    if (_mm256_movemask_ps(wide)) {
        const V s = sin_quadrant_wide<0>(ax);
        s2 = _mm256_blendv_ps(s2, _mm256_mul_ps(s, s), wide);
    }
    return _mm256_fmadd_ps(s2, inv_denom, x);
}

// Filled by position, so the order must follow the fields of Kernels. Entries of the same
// signature, such as add and sub, could be swapped without a compile error.
const Kernels KERNELS = {
    unary<silu_v>,      unary<exp_v>,        unary<tanh_v>,       unary<sin_v>,        unary<cos_v>,
    unary<sqr_v>,       binary<add_v>,       binary<sub_v>,       binary<mul_v>,       binary<div_v>,
    scalar<add_v>,      scalar<sub_v>,       scalar<mul_v>,       scalar<div_v>,
};

// The first tap starts the sum, so K must be at least 1. Tap k loads W floats from x + k*d: with K
// = 3 and d = 2 that is offsets 0-7, 2-9 and 4-11.
[[gnu::always_inline]] inline V taps_v(const float* x, const float* w, int64_t K, int64_t d) {
    V acc = _mm256_mul_ps(splat(w[0]), _mm256_loadu_ps(x));
    for (int64_t k = 1; k < K; ++k) acc = _mm256_fmadd_ps(splat(w[k]), _mm256_loadu_ps(x + k * d), acc);
    return acc;
}

// The taps of the last n < W outputs from x on, through padded copies of each tap's values.
V taps_tail(const float* x, const float* w, int64_t K, int64_t d, int64_t n) {
    // Same order of multiply and fused adds as taps_v, so an output rounds alike in the tail and
    // in a whole vector.
    V acc = _mm256_mul_ps(splat(w[0]), Tail(x, n, 0.0f).load());
    for (int64_t k = 1; k < K; ++k) acc = _mm256_fmadd_ps(splat(w[k]), Tail(x + k * d, n, 0.0f).load(), acc);
    return acc;
}

}  // namespace

const Kernels& kernels_avx2() { return KERNELS; }

void snake_avx2(const float* x, float* y, int64_t n, float alpha, float inv_denom) {
    const V a = splat(alpha), inv = splat(inv_denom);
    int64_t i = 0;
    for (; i + W <= n; i += W) _mm256_storeu_ps(y + i, snake_v(_mm256_loadu_ps(x + i), a, inv));
    if (i < n) store_tail(y + i, snake_v(Tail(x + i, n - i, 0.0f).load(), a, inv), n - i);
}

// Runs the taps, the optional bias and the snake function in one pass, with no buffer between
// them. x must hold n + (K-1)*d readable floats. bias points to a single value shared by the whole
// run, or is null for none.
void taps_snake_avx2(const float* x, const float* w, int64_t K, int64_t d, const float* bias, float alpha,
                     float inv_denom, float* y, int64_t n) {
    const V a = splat(alpha), inv = splat(inv_denom);
    int64_t j = 0;
    for (; j + W <= n; j += W) {
        V acc = taps_v(x + j, w, K, d);
        if (bias) acc = _mm256_add_ps(acc, splat(*bias));
        _mm256_storeu_ps(y + j, snake_v(acc, a, inv));
    }
    // Separate from the loop because taps_v would load full vectors past the last input; taps_tail
    // reads n - j values per tap.
    if (j < n) {
        V acc = taps_tail(x + j, w, K, d, n - j);
        if (bias) acc = _mm256_add_ps(acc, splat(*bias));
        store_tail(y + j, snake_v(acc, a, inv), n - j);
    }
}

}  // namespace tensor::cpu::ew
