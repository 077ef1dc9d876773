#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "cpu/thread_pool.h"

namespace {

using tensor::cpu::ThreadPool;

// Jobs of alternating widths back to back: every index runs exactly once per job, which a worker
// reading the next job's width for the previous one would break; so do indices beyond the threads
// the machine has, as when a caller asks for more threads than there are cores.
TEST(ThreadPool, EveryIndexRunsOncePerJobAcrossChangingWidths) {
    ThreadPool& pool = ThreadPool::instance();
    const int widths[] = {3, pool.max_threads(), 2, 2 * pool.max_threads() + 1};
    std::vector<std::atomic<int>> runs(size_t(2 * pool.max_threads() + 1));
    for (int job = 0; job < 4000; ++job) {
        const int n = widths[job % 4];
        for (auto& r : runs) r.store(0);
        pool.run_on_threads(n, [&](int index) { runs[size_t(index)].fetch_add(1); });
        for (size_t i = 0; i < runs.size(); ++i) {
            ASSERT_EQ(runs[i].load(), int(i) < n ? 1 : 0) << "job " << job << " index " << i;
        }
    }
}

// Throwing indices, as where scratch memory cannot grow, on the caller and on a worker: neither ends
// the process or stops the other indices, the caller gets an exception, and the pool takes the next job.
TEST(ThreadPool, ThrowingIndicesReachTheCallerAfterTheOthersRan) {
    ThreadPool& pool = ThreadPool::instance();
    const int n = 2 * pool.max_threads() + 1;
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<std::atomic<int>> runs(static_cast<size_t>(n));
    int worker_throws = 0;
    for (int job = 0; job < 200; ++job) {
        for (auto& r : runs) r.store(0);
        std::atomic<bool> worker_threw{false}, worker_ran{false};
        const bool throwing = job % 2 == 0;
        const auto run = [&](int index) {
            runs[size_t(index)].fetch_add(1);
            if (std::this_thread::get_id() != caller) {
                worker_ran.store(true);
            } else if (pool.max_threads() > 1) {
                // On a busy machine the caller could otherwise run every index before a worker wakes.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
                while (!worker_ran.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
            }
            if (!throwing) return;
            if (index == 0 || (std::this_thread::get_id() != caller && !worker_threw.exchange(true))) {
                throw std::runtime_error("no room");
            }
        };
        if (throwing) {
            EXPECT_THROW(pool.run_on_threads(n, run), std::runtime_error) << "job " << job;
        } else {
            pool.run_on_threads(n, run);
        }
        worker_throws += worker_threw ? 1 : 0;
        for (int i = 0; i < n; ++i) ASSERT_EQ(runs[size_t(i)].load(), 1) << "job " << job << " index " << i;
    }
    if (pool.max_threads() > 1) {
        EXPECT_GT(worker_throws, 0);
    }
}

TEST(ThreadPool, ParallelForCoversEveryItemOnce) {
    ThreadPool& pool = ThreadPool::instance();
    for (int64_t n : {1, 7, 1000, 123457}) {
        std::vector<std::atomic<int>> seen(static_cast<size_t>(n));
        pool.parallel_for(n, 3, pool.max_threads(), [&](int64_t begin, int64_t end) {
            for (int64_t i = begin; i < end; ++i) seen[size_t(i)].fetch_add(1);
        });
        for (int64_t i = 0; i < n; ++i) ASSERT_EQ(seen[size_t(i)].load(), 1) << n << " " << i;
    }
}

}  // namespace
