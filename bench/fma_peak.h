// The machine's peak multiply-add rate: independent fused multiply-adds on registers only, at the
// widest vector width the CPU has, on every thread at once.
#pragma once

#include <immintrin.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "cpu/cpu_features.h"
#include "cpu/thread_pool.h"

namespace bench {

constexpr int kFmaChains = 12;  // enough independent chains to hide the latency of two FMA pipes
constexpr int64_t kFmaIterations = 20'000'000;

// Multiply-adds done: iterations x chains x 16 lanes.
__attribute__((target("avx512f"))) inline float fma_loop_avx512(int64_t iterations) {
    __m512 acc[kFmaChains];
#pragma GCC unroll 12
    for (int j = 0; j < kFmaChains; ++j) acc[j] = _mm512_set1_ps(float(j));
    const __m512 a = _mm512_set1_ps(0.999999f), b = _mm512_set1_ps(1e-7f);
    for (int64_t i = 0; i < iterations; ++i) {
#pragma GCC unroll 12
        for (int j = 0; j < kFmaChains; ++j) acc[j] = _mm512_fmadd_ps(acc[j], a, b);
    }
    __m512 s = acc[0];
#pragma GCC unroll 12
    for (int j = 1; j < kFmaChains; ++j) s = _mm512_add_ps(s, acc[j]);
    alignas(64) float lanes[16];
    _mm512_store_ps(lanes, s);
    return lanes[0] + lanes[15];
}

// Multiply-adds done: iterations x chains x 8 lanes.
__attribute__((target("avx2,fma"))) inline float fma_loop_avx2(int64_t iterations) {
    __m256 acc[kFmaChains];
#pragma GCC unroll 12
    for (int j = 0; j < kFmaChains; ++j) acc[j] = _mm256_set1_ps(float(j));
    const __m256 a = _mm256_set1_ps(0.999999f), b = _mm256_set1_ps(1e-7f);
    for (int64_t i = 0; i < iterations; ++i) {
#pragma GCC unroll 12
        for (int j = 0; j < kFmaChains; ++j) acc[j] = _mm256_fmadd_ps(acc[j], a, b);
    }
    __m256 s = acc[0];
#pragma GCC unroll 12
    for (int j = 1; j < kFmaChains; ++j) s = _mm256_add_ps(s, acc[j]);
    alignas(32) float lanes[8];
    _mm256_store_ps(lanes, s);
    return lanes[0] + lanes[7];
}

inline volatile float fma_sink;  // keeps the loops observable

// The best of three runs on `threads` threads, in multiply-adds per second.
inline double fma_peak(int threads) {
    const bool wide = tensor::cpu::best_simd_level() >= tensor::cpu::SimdLevel::AVX512;
    const double lanes = wide ? 16.0 : 8.0;
    std::vector<float> sinks(static_cast<size_t>(threads));
    double best = 0.0;
    for (int r = 0; r < 3; ++r) {
        const auto start = std::chrono::steady_clock::now();
        tensor::cpu::ThreadPool::instance().run_on_threads(threads, [&](int i) {
            sinks[size_t(i)] += wide ? fma_loop_avx512(kFmaIterations) : fma_loop_avx2(kFmaIterations);
        });
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::max(best, double(threads) * double(kFmaIterations) * kFmaChains * lanes / seconds);
    }
    fma_sink = sinks[0];
    return best;
}

}  // namespace bench
