// AVX-512 elementwise kernels. Transcendentals are polynomials after range reduction: exp by powers
// of two, sin and cos by multiples of pi/2. Sin and cos stay in single precision up to |x| = 4096,
// within 1.5 ulps of every float there, zeros of sin and cos included; larger lanes reduce in double
// precision, about one ulp up to 1e9, and beyond that use the library's scalar functions.
// GCC 12 reports its own _mm512_undefined_* placeholders inside the intrinsics as uninitialised.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#include <cstdint>

#include "cpu/elementwise_kernels.h"

namespace tensor::cpu::ew {

namespace {

using V = __m512;
using VD = __m512d;
constexpr int64_t W = 16;

V splat(float v) { return _mm512_set1_ps(v); }
VD splat_d(double v) { return _mm512_set1_pd(v); }

// e^x as 2^n * e^r, |r| <= ln2/2, the power applied in two halves so that results in the
// subnormal range round once and large x overflows to +inf. NaN stays NaN.
V exp_v(V x) {
    x = _mm512_min_ps(splat(89.0f), _mm512_max_ps(splat(-104.0f), x));
    const V n =
        _mm512_roundscale_ps(_mm512_mul_ps(x, splat(1.44269504f)), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    V r = _mm512_fnmadd_ps(n, splat(0.693359375f), x);
    r = _mm512_fnmadd_ps(n, splat(-2.12194440e-4f), r);
    V p = splat(1.0f / 5040.0f);
    p = _mm512_fmadd_ps(p, r, splat(1.0f / 720.0f));
    p = _mm512_fmadd_ps(p, r, splat(1.0f / 120.0f));
    p = _mm512_fmadd_ps(p, r, splat(1.0f / 24.0f));
    p = _mm512_fmadd_ps(p, r, splat(1.0f / 6.0f));
    p = _mm512_fmadd_ps(p, r, splat(0.5f));
    p = _mm512_fmadd_ps(p, r, splat(1.0f));
    p = _mm512_fmadd_ps(p, r, splat(1.0f));
    const __m512i ni = _mm512_cvtps_epi32(n);
    const __m512i n1 = _mm512_srai_epi32(ni, 1);
    const __m512i n2 = _mm512_sub_epi32(ni, n1);
    const V s1 = _mm512_castsi512_ps(_mm512_slli_epi32(_mm512_add_epi32(n1, _mm512_set1_epi32(127)), 23));
    const V s2 = _mm512_castsi512_ps(_mm512_slli_epi32(_mm512_add_epi32(n2, _mm512_set1_epi32(127)), 23));
    return _mm512_mul_ps(_mm512_mul_ps(p, s1), s2);
}

// x / (1 + e^-x), as x e^x / (1 + e^x) for negative x so that it never divides by an overflow.
V silu_v(V x) {
    const V e = exp_v(_mm512_sub_ps(_mm512_setzero_ps(), _mm512_abs_ps(x)));
    const __mmask16 negative = _mm512_cmp_ps_mask(x, _mm512_setzero_ps(), _CMP_LT_OQ);
    const V num = _mm512_mask_mul_ps(x, negative, x, e);
    return _mm512_div_ps(num, _mm512_add_ps(splat(1.0f), e));
}

// tanh: a [7/6] Pade approximant below |x| = 1 (no cancellation near zero), 1 - 2/(e^2|x| + 1) above.
V tanh_v(V x) {
    const V ax = _mm512_abs_ps(x);
    const V x2 = _mm512_mul_ps(x, x);
    V num = _mm512_add_ps(x2, splat(378.0f));
    num = _mm512_fmadd_ps(num, x2, splat(17325.0f));
    num = _mm512_fmadd_ps(num, x2, splat(135135.0f));
    V den = _mm512_fmadd_ps(splat(28.0f), x2, splat(3150.0f));
    den = _mm512_fmadd_ps(den, x2, splat(62370.0f));
    den = _mm512_fmadd_ps(den, x2, splat(135135.0f));
    const V small = _mm512_div_ps(_mm512_mul_ps(x, num), den);
    const V e = exp_v(_mm512_add_ps(ax, ax));
    V large = _mm512_sub_ps(splat(1.0f), _mm512_div_ps(splat(2.0f), _mm512_add_ps(e, splat(1.0f))));
    const __m512i sign = _mm512_and_si512(_mm512_castps_si512(x), _mm512_set1_epi32(int32_t(0x80000000u)));
    large = _mm512_castsi512_ps(_mm512_or_si512(_mm512_castps_si512(large), sign));
    const __mmask16 is_small = _mm512_cmp_ps_mask(ax, splat(1.0f), _CMP_LT_OQ);
    return _mm512_mask_blend_ps(is_small, large, small);
}

// sin(x + offset * pi/2) in double: x - k*pi/2 with pi/2 in two parts, then the quadrant's
// polynomial on |r| <= pi/4.
VD sin_quadrant_pd(VD x, int offset) {
    const VD k = _mm512_roundscale_pd(_mm512_mul_pd(x, splat_d(0.63661977236758134)),
                                      _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    VD r = _mm512_fnmadd_pd(k, splat_d(1.5707963267948966), x);
    r = _mm512_fnmadd_pd(k, splat_d(6.123233995736766e-17), r);
    const VD r2 = _mm512_mul_pd(r, r);
    VD s = splat_d(-1.0 / 39916800.0);
    s = _mm512_fmadd_pd(s, r2, splat_d(1.0 / 362880.0));
    s = _mm512_fmadd_pd(s, r2, splat_d(-1.0 / 5040.0));
    s = _mm512_fmadd_pd(s, r2, splat_d(1.0 / 120.0));
    s = _mm512_fmadd_pd(s, r2, splat_d(-1.0 / 6.0));
    s = _mm512_fmadd_pd(_mm512_mul_pd(s, r2), r, r);
    VD c = splat_d(1.0 / 479001600.0);
    c = _mm512_fmadd_pd(c, r2, splat_d(-1.0 / 3628800.0));
    c = _mm512_fmadd_pd(c, r2, splat_d(1.0 / 40320.0));
    c = _mm512_fmadd_pd(c, r2, splat_d(-1.0 / 720.0));
    c = _mm512_fmadd_pd(c, r2, splat_d(1.0 / 24.0));
    c = _mm512_fmadd_pd(c, r2, splat_d(-0.5));
    c = _mm512_fmadd_pd(c, r2, splat_d(1.0));
    const __m256i q = _mm256_add_epi32(_mm512_cvtpd_epi32(k), _mm256_set1_epi32(offset));
    const __mmask8 odd = _mm256_test_epi32_mask(q, _mm256_set1_epi32(1));
    const __mmask8 negative = _mm256_test_epi32_mask(q, _mm256_set1_epi32(2));
    const VD v = _mm512_mask_blend_pd(odd, s, c);
    return _mm512_mask_xor_pd(v, negative, v, splat_d(-0.0));
}

// Out of line: lanes this large are rare, and inlining this path would keep the common one from
// being inlined into its loops.
template <int OFFSET>
[[gnu::noinline, gnu::cold]] V sin_quadrant_wide(V x) {
    const VD lo = sin_quadrant_pd(_mm512_cvtps_pd(_mm512_castps512_ps256(x)), OFFSET);
    const VD hi = sin_quadrant_pd(_mm512_cvtps_pd(_mm512_extractf32x8_ps(x, 1)), OFFSET);
    V y = _mm512_insertf32x8(_mm512_castps256_ps512(_mm512_cvtpd_ps(lo)), _mm512_cvtpd_ps(hi), 1);
    const __mmask16 huge = _mm512_cmp_ps_mask(_mm512_abs_ps(x), splat(1e9f), _CMP_GT_OQ);
    if (huge) {
        float xs[W], ys[W];
        _mm512_storeu_ps(xs, x);
        _mm512_storeu_ps(ys, y);
        for (int i = 0; i < W; ++i) {
            if (huge >> i & 1) ys[i] = float(OFFSET ? __builtin_cos(double(xs[i])) : __builtin_sin(double(xs[i])));
        }
        y = _mm512_loadu_ps(ys);
    }
    return y;
}

// The nearest whole k to x / (pi/2), and r = x - k*pi/2 by the parts of pi/2: the first two parts
// have 12 bits, so their products with k are exact and the subtractions cancel exactly.
[[gnu::always_inline]] inline V reduce_half_pi(V x, V& k) {
    k = _mm512_roundscale_ps(_mm512_mul_ps(x, splat(0.636619772f)), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    V r = _mm512_fnmadd_ps(k, splat(kHalfPi[0]), x);
    r = _mm512_fnmadd_ps(k, splat(kHalfPi[1]), r);
    r = _mm512_fnmadd_ps(k, splat(kHalfPi[2]), r);
    return _mm512_fnmadd_ps(k, splat(kHalfPi[3]), r);
}

// sin(r) on [-pi/4, pi/4], given r2 = r*r.
[[gnu::always_inline]] inline V sin_poly(V r, V r2) {
    V s = _mm512_fmadd_ps(splat(kSinPoly[0]), r2, splat(kSinPoly[1]));
    s = _mm512_fmadd_ps(s, r2, splat(kSinPoly[2]));
    return _mm512_fmadd_ps(_mm512_mul_ps(s, r2), r, r);
}

// sin(x + offset * pi/2) in single precision for |x| <= kFastSinLimit.
template <int OFFSET>
[[gnu::always_inline]] inline V sin_quadrant_ps(V x) {
    V k;
    const V r = reduce_half_pi(x, k);
    const V r2 = _mm512_mul_ps(r, r);
    const V s = sin_poly(r, r2);
    V c = _mm512_fmadd_ps(splat(kCosPoly[0]), r2, splat(kCosPoly[1]));
    c = _mm512_fmadd_ps(c, r2, splat(kCosPoly[2]));
    c = _mm512_fmadd_ps(_mm512_mul_ps(r2, r2), c, _mm512_fnmadd_ps(splat(0.5f), r2, splat(1.0f)));
    const __m512i q = _mm512_add_epi32(_mm512_cvtps_epi32(k), _mm512_set1_epi32(OFFSET));
    const __mmask16 odd = _mm512_test_epi32_mask(q, _mm512_set1_epi32(1));
    const __mmask16 negative = _mm512_test_epi32_mask(q, _mm512_set1_epi32(2));
    const V v = _mm512_mask_blend_ps(odd, s, c);
    return _mm512_mask_xor_ps(v, negative, v, splat(-0.0f));
}

template <int OFFSET>
[[gnu::always_inline]] inline V sin_quadrant_checked(V x) {
    const __mmask16 wide = _mm512_cmp_ps_mask(_mm512_abs_ps(x), splat(kFastSinLimit), _CMP_NLE_UQ);
    const V y = sin_quadrant_ps<OFFSET>(x);
    return wide ? _mm512_mask_blend_ps(wide, y, sin_quadrant_wide<OFFSET>(x)) : y;
}

V sin_v(V x) { return sin_quadrant_checked<0>(x); }
V cos_v(V x) { return sin_quadrant_checked<1>(x); }
V sqr_v(V x) { return _mm512_mul_ps(x, x); }

V add_v(V a, V b) { return _mm512_add_ps(a, b); }
V sub_v(V a, V b) { return _mm512_sub_ps(a, b); }
V mul_v(V a, V b) { return _mm512_mul_ps(a, b); }
V div_v(V a, V b) { return _mm512_div_ps(a, b); }

__mmask16 tail_mask(int64_t n) { return __mmask16((1u << n) - 1); }

template <V (*F)(V)>
void unary(const float* x, float* y, int64_t n) {
    int64_t i = 0;
    for (; i + W <= n; i += W) _mm512_storeu_ps(y + i, F(_mm512_loadu_ps(x + i)));
    if (i < n) {
        const __mmask16 m = tail_mask(n - i);
        _mm512_mask_storeu_ps(y + i, m, F(_mm512_maskz_loadu_ps(m, x + i)));
    }
}

template <V (*F)(V, V)>
void binary(const float* a, const float* b, float* y, int64_t n) {
    int64_t i = 0;
    for (; i + W <= n; i += W) _mm512_storeu_ps(y + i, F(_mm512_loadu_ps(a + i), _mm512_loadu_ps(b + i)));
    if (i < n) {
        const __mmask16 m = tail_mask(n - i);
        const V bv = _mm512_mask_loadu_ps(splat(1.0f), m, b + i);
        _mm512_mask_storeu_ps(y + i, m, F(_mm512_maskz_loadu_ps(m, a + i), bv));
    }
}

template <V (*F)(V, V)>
void scalar(const float* a, float b, float* y, int64_t n) {
    const V bv = splat(b);
    int64_t i = 0;
    for (; i + W <= n; i += W) _mm512_storeu_ps(y + i, F(_mm512_loadu_ps(a + i), bv));
    if (i < n) {
        const __mmask16 m = tail_mask(n - i);
        _mm512_mask_storeu_ps(y + i, m, F(_mm512_maskz_loadu_ps(m, a + i), bv));
    }
}

// sin(x)^2 for |x| <= kFastSinLimit with one polynomial: the quadrant's sign drops out, and on odd
// quadrants cos(r)^2 = 1 - sin(r)^2 keeps its precision because it is at least 1/2 there.
[[gnu::always_inline]] inline V sin_squared_ps(V x) {
    const V biased = _mm512_fmadd_ps(x, splat(0.636619772f), splat(kRoundMagic));
    const V k = _mm512_sub_ps(biased, splat(kRoundMagic));
    const V r = _mm512_fnmadd_ps(k, splat(kSnakeHalfPi[1]), _mm512_fnmadd_ps(k, splat(kSnakeHalfPi[0]), x));
    const V r2 = _mm512_mul_ps(r, r);
    const V s = sin_poly(r, r2);
    const V s2 = _mm512_mul_ps(s, s);
    const __mmask16 odd = _mm512_test_epi32_mask(_mm512_castps_si512(biased), _mm512_set1_epi32(1));
    return _mm512_mask_sub_ps(s2, odd, splat(1.0f), s2);
}

[[gnu::always_inline]] inline V snake_v(V x, V alpha, V inv_denom) {
    const V ax = _mm512_mul_ps(x, alpha);
    const __mmask16 wide = _mm512_cmp_ps_mask(_mm512_abs_ps(ax), splat(kFastSinLimit), _CMP_NLE_UQ);
    V s2 = sin_squared_ps(ax);
    if (wide) {
        const V s = sin_quadrant_wide<0>(ax);
        s2 = _mm512_mask_blend_ps(wide, s2, _mm512_mul_ps(s, s));
    }
    return _mm512_fmadd_ps(s2, inv_denom, x);
}

const Kernels KERNELS = {
    unary<silu_v>,      unary<exp_v>,        unary<tanh_v>,       unary<sin_v>,        unary<cos_v>,
    unary<sqr_v>,       binary<add_v>,       binary<sub_v>,       binary<mul_v>,       binary<div_v>,
    scalar<add_v>,      scalar<sub_v>,       scalar<mul_v>,       scalar<div_v>,
};

// The taps of one vector from x on, lanes outside `m` reading zeros.
[[gnu::always_inline]] inline V taps_v(const float* x, const float* w, int64_t K, int64_t d, __mmask16 m) {
    V acc = _mm512_mul_ps(splat(w[0]), _mm512_maskz_loadu_ps(m, x));
    for (int64_t k = 1; k < K; ++k) acc = _mm512_fmadd_ps(splat(w[k]), _mm512_maskz_loadu_ps(m, x + k * d), acc);
    return acc;
}

}  // namespace

const Kernels& kernels_avx512() { return KERNELS; }

void snake_avx512(const float* x, float* y, int64_t n, float alpha, float inv_denom) {
    const V a = splat(alpha), inv = splat(inv_denom);
    int64_t i = 0;
    for (; i + W <= n; i += W) _mm512_storeu_ps(y + i, snake_v(_mm512_loadu_ps(x + i), a, inv));
    if (i < n) {
        const __mmask16 m = tail_mask(n - i);
        _mm512_mask_storeu_ps(y + i, m, snake_v(_mm512_maskz_loadu_ps(m, x + i), a, inv));
    }
}

void taps_snake_avx512(const float* x, const float* w, int64_t K, int64_t d, const float* bias, float alpha,
                       float inv_denom, float* y, int64_t n) {
    constexpr int NV = 4;  // independent sums to cover the multiply-add latency
    const V a = splat(alpha), inv = splat(inv_denom);
    int64_t j = 0;
    for (; j + NV * W <= n; j += NV * W) {
        V acc[NV];
#pragma GCC unroll 4
        for (int v = 0; v < NV; ++v) acc[v] = _mm512_mul_ps(splat(w[0]), _mm512_loadu_ps(x + j + v * W));
        for (int64_t k = 1; k < K; ++k) {
            const V wk = splat(w[k]);
#pragma GCC unroll 4
            for (int v = 0; v < NV; ++v) acc[v] = _mm512_fmadd_ps(wk, _mm512_loadu_ps(x + k * d + j + v * W), acc[v]);
        }
#pragma GCC unroll 4
        for (int v = 0; v < NV; ++v) {
            if (bias) acc[v] = _mm512_add_ps(acc[v], splat(*bias));
            _mm512_storeu_ps(y + j + v * W, snake_v(acc[v], a, inv));
        }
    }
    for (; j < n; j += W) {
        const __mmask16 m = j + W <= n ? __mmask16(0xFFFF) : tail_mask(n - j);
        V acc = taps_v(x + j, w, K, d, m);
        if (bias) acc = _mm512_add_ps(acc, splat(*bias));
        _mm512_mask_storeu_ps(y + j, m, snake_v(acc, a, inv));
    }
}

}  // namespace tensor::cpu::ew
