// Short-lived read threads: read(i) for every i < n on t threads that share one counter, or on the
// calling thread when t < 2. All threads are joined before it returns.
#pragma once

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace lm {

template <typename Read>
void run_reads(size_t n, int t, Read read) {
    if (t < 2) {
        for (size_t i = 0; i < n; ++i) read(i);
        return;
    }
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    threads.reserve(size_t(t));
    for (int j = 0; j < t; ++j) {
        threads.emplace_back([&] {
            for (size_t i = next++; i < n; i = next++) read(i);
        });
    }
    for (std::thread& th : threads) th.join();
}

}  // namespace lm
