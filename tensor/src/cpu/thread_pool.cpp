#include "cpu/thread_pool.h"

#include <immintrin.h>
#include <sched.h>

#include <algorithm>

namespace tensor::cpu {

namespace {

// About half a millisecond of polling: long enough to bridge the gap between two operations of
// one graph, short enough not to burn a core once the graph is done.
constexpr int kSpins = 10000;

}  // namespace

int available_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

ThreadPool& ThreadPool::instance() {
    static ThreadPool pool;
    return pool;
}

ThreadPool::ThreadPool() {
    const int n = std::max(available_cpus(), 1) - 1;
    workers_.reserve(size_t(n));
    for (int i = 0; i < n; ++i) workers_.emplace_back([this, i] { worker_loop(i + 1); });
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_.store(true);
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
}

void ThreadPool::worker_loop(int index) {
    uint64_t seen = 0;
    for (;;) {
        uint64_t current = generation_.load(std::memory_order_acquire);
        for (int i = 0; i < kSpins && current == seen && !stopping_.load(std::memory_order_relaxed); ++i) {
            _mm_pause();
            current = generation_.load(std::memory_order_acquire);
        }
        if (current == seen) {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_.load() || generation_.load() != seen; });
            current = generation_.load(std::memory_order_acquire);
        }
        if (stopping_.load()) return;
        seen = current;
        if (index >= job_threads_) continue;
        (*job_)(index);
        if (pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            std::lock_guard lock(mutex_);
            done_.notify_one();
        }
    }
}

void ThreadPool::run_on_threads(int n_threads, const std::function<void(int)>& fn) {
    n_threads = std::clamp(n_threads, 1, max_threads());
    if (n_threads == 1) {
        fn(0);
        return;
    }
    std::lock_guard run_lock(run_mutex_);
    {
        std::lock_guard lock(mutex_);
        job_ = &fn;
        job_threads_ = n_threads;
        pending_.store(n_threads - 1, std::memory_order_relaxed);
        generation_.fetch_add(1, std::memory_order_release);
    }
    wake_.notify_all();
    fn(0);
    for (int i = 0; i < kSpins && pending_.load(std::memory_order_acquire) != 0; ++i) _mm_pause();
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return pending_.load(std::memory_order_acquire) == 0; });
}

void ThreadPool::parallel_for(int64_t n, int64_t grain, int n_threads,
                              const std::function<void(int64_t, int64_t)>& fn) {
    if (n <= 0) return;
    grain = std::max<int64_t>(grain, 1);
    const int64_t max_useful = (n + grain - 1) / grain;
    n_threads = int(std::min<int64_t>(std::clamp(n_threads, 1, max_threads()), max_useful));
    if (n_threads == 1) {
        fn(0, n);
        return;
    }
    // Chunks smaller than an even share let fast threads take over the work of slow ones.
    const int64_t chunk = std::max(grain, n / (int64_t(n_threads) * 4));
    std::atomic<int64_t> next{0};
    run_on_threads(n_threads, [&](int) {
        for (;;) {
            const int64_t begin = next.fetch_add(chunk, std::memory_order_relaxed);
            if (begin >= n) return;
            fn(begin, std::min(begin + chunk, n));
        }
    });
}

}  // namespace tensor::cpu
