// A persistent pool of worker threads shared by every compute call of the process.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tensor::cpu {

class ThreadPool {
public:
    static ThreadPool& instance();

    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Runs fn(begin, end) over [0, n) in chunks of at least `grain` items on up to n_threads
    // threads, the caller included, and returns when every chunk is done. Chunks never overlap,
    // so work split by output rows gives the same bits for any thread count.
    void parallel_for(int64_t n, int64_t grain, int n_threads, const std::function<void(int64_t, int64_t)>& fn);

    // Runs fn(thread_index) once on each of n_threads threads, the caller being index 0.
    void run_on_threads(int n_threads, const std::function<void(int)>& fn);

    int max_threads() const { return static_cast<int>(workers_.size()) + 1; }

private:
    ThreadPool();
    void worker_loop(int index);

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    // A job is published by bumping generation_; workers spin on it briefly before sleeping,
    // so back-to-back operations do not pay a wake-up each.
    const std::function<void(int)>* job_ = nullptr;
    int job_threads_ = 0;
    std::atomic<uint64_t> generation_{0};
    std::atomic<int> pending_{0};
    std::atomic<bool> stopping_{false};
    std::mutex run_mutex_;  // one parallel region at a time
};

// CPUs of the process's affinity mask, at least 1.
int available_cpus();

}  // namespace tensor::cpu
