// The memory system's reference speed for the benchmarks: the fastest plain multi-threaded read
// of a 1 GiB array, which a memory-bound kernel can approach but not beat.
#pragma once

#include <immintrin.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cpu/thread_pool.h"

namespace bench {

__attribute__((target("avx2"))) inline uint64_t read_slice(const uint8_t* p, size_t n) {
    __m256i acc[4] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(),
                      _mm256_setzero_si256()};
    for (size_t i = 0; i + 128 <= n; i += 128) {
        for (int j = 0; j < 4; ++j) {
            acc[j] = _mm256_add_epi64(acc[j], _mm256_load_si256(reinterpret_cast<const __m256i*>(p + i + 32 * j)));
        }
    }
    const __m256i s = _mm256_add_epi64(_mm256_add_epi64(acc[0], acc[1]), _mm256_add_epi64(acc[2], acc[3]));
    return uint64_t(_mm256_extract_epi64(s, 0) + _mm256_extract_epi64(s, 3));
}

inline volatile uint64_t read_sink;  // keeps the reads observable

// The best of five parallel reads of a 1 GiB array on `threads` threads, in GB/s.
inline double read_bandwidth(int threads) {
    constexpr size_t bytes = size_t(1) << 30;
    uint8_t* data = static_cast<uint8_t*>(std::aligned_alloc(4096, bytes));
    std::memset(data, 1, bytes);
    std::vector<uint64_t> sinks(static_cast<size_t>(threads));
    double best = 0.0;
    for (int r = 0; r < 5; ++r) {
        const auto start = std::chrono::steady_clock::now();
        tensor::cpu::ThreadPool::instance().run_on_threads(threads, [&](int i) {
            const size_t slice = bytes / size_t(threads) / 128 * 128;
            sinks[size_t(i)] += read_slice(data + size_t(i) * slice, slice);
        });
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::max(best, double(bytes) / seconds * 1e-9);
    }
    std::free(data);
    read_sink = sinks[0];
    return best;
}

}  // namespace bench
