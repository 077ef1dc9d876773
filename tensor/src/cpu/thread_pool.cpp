#include "cpu/thread_pool.h"

#include <sched.h>

#include <algorithm>
#include <atomic>

namespace tensor::cpu {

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
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
}

void ThreadPool::worker_loop(int index) {
    uint64_t seen = 0;
    for (;;) {
        const std::function<void(int)>* job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_) return;
            seen = generation_;
            if (index >= job_threads_) continue;
            job = job_;
        }
        (*job)(index);
        std::lock_guard lock(mutex_);
        if (--pending_ == 0) done_.notify_one();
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
        pending_ = n_threads - 1;
        ++generation_;
    }
    wake_.notify_all();
    fn(0);
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return pending_ == 0; });
    job_ = nullptr;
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
