// GCC vector types for kernels written once and compiled for several instruction sets.
#pragma once

#include <immintrin.h>

namespace tensor::cpu {

// N lanes of T; a member typedef keeps the width dependent inside templates.
template <typename T, int N>
struct Lanes {
    typedef T type __attribute__((vector_size(N * sizeof(T))));
};

// out = a * b + c, with `a` a vector or one float for every lane. A vector's width names its
// instruction set: 64 bytes AVX-512 and 32 bytes AVX2, where a fused multiply-add rounds once; the
// baseline's 16 bytes round the product and the sum. The build forbids contraction, which GCC
// applies only from -O2, so a kernel that wants the fused form says so here and its bits do not
// depend on the optimisation level. By reference, because the templates that call these are
// generic code until inlined, where an AVX vector cannot pass by value without changing the ABI.
using F32x16 = Lanes<float, 16>::type;
using F32x8 = Lanes<float, 8>::type;
using F64x8 = Lanes<double, 8>::type;
using F64x4 = Lanes<double, 4>::type;

[[gnu::target("avx512f")]] inline void mul_add(const F32x16& a, const F32x16& b, const F32x16& c, F32x16& out) {
    out = _mm512_fmadd_ps(a, b, c);
}
[[gnu::target("avx512f")]] inline void mul_add(float a, const F32x16& b, const F32x16& c, F32x16& out) {
    out = _mm512_fmadd_ps(_mm512_set1_ps(a), b, c);
}
[[gnu::target("avx512f")]] inline void mul_add(const F64x8& a, const F64x8& b, const F64x8& c, F64x8& out) {
    out = _mm512_fmadd_pd(a, b, c);
}
[[gnu::target("avx,fma")]] inline void mul_add(const F32x8& a, const F32x8& b, const F32x8& c, F32x8& out) {
    out = _mm256_fmadd_ps(a, b, c);
}
[[gnu::target("avx,fma")]] inline void mul_add(float a, const F32x8& b, const F32x8& c, F32x8& out) {
    out = _mm256_fmadd_ps(_mm256_set1_ps(a), b, c);
}
[[gnu::target("avx,fma")]] inline void mul_add(const F64x4& a, const F64x4& b, const F64x4& c, F64x4& out) {
    out = _mm256_fmadd_pd(a, b, c);
}
template <typename A, typename V>
    requires(sizeof(V) == 16)
inline void mul_add(const A& a, const V& b, const V& c, V& out) {
    out = a * b + c;
}

// The largest lane and the sum of the lanes, by halving: log2(W) steps instead of W extractions.
template <typename T, int W>
[[gnu::always_inline]] inline T reduce_lanes(typename Lanes<T, W>::type v, bool max) {
    if constexpr (W == 1) {
        return v[0];
    } else {
        using VH = typename Lanes<T, W / 2>::type;
        VH lo, hi;
        __builtin_memcpy(&lo, &v, sizeof(VH));
        __builtin_memcpy(&hi, reinterpret_cast<const char*>(&v) + sizeof(VH), sizeof(VH));
        return reduce_lanes<T, W / 2>(max ? (lo > hi ? lo : hi) : lo + hi, max);
    }
}

}  // namespace tensor::cpu
