// A persistent pool of worker threads shared by every compute call of the process.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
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

    // Runs fn(index) once for each index in [0, n_threads): index 0 on the caller, index i on
    // worker i - 1 once it claims it; the caller runs any index no worker has claimed by the time
    // it is done with its own, so a worker that is slow to wake never holds the caller up, and
    // indices beyond the workers' count still run. The first exception an index throws reaches the
    // caller once every index is done.
    void run_on_threads(int n_threads, const std::function<void(int)>& fn);

    int max_threads() const { return static_cast<int>(workers_.size()) + 1; }

    // The thread count of the computation that follows: workers beyond it go to sleep once their
    // current poll ends, instead of polling through every operation of a narrower computation.
    void expect_threads(int n_threads);

private:
    ThreadPool();
    // run_on_threads on the workers, for a fn that throws nothing.
    void run_guarded(int n_threads, const std::function<void(int)>& fn);
    void worker_loop(int id);
    // Waits for the end of `index`'s run of job `generation` on the worker that claimed it.
    void wait_done(int index, uint64_t generation);

    // Each index's claim and completion, on a line of its own: a worker claims only its own index
    // and the caller only those left, so no two threads race for one word unless the caller takes
    // over a late worker's index.
    struct alignas(64) Slot {
        std::atomic<uint64_t> claimed{0};  // generation of the last job the index was claimed in
        std::atomic<uint64_t> done{0};     // generation of the last job it was run in
    };

    static bool claim(Slot& slot, uint64_t generation);

    std::vector<std::thread> workers_;
    std::unique_ptr<Slot[]> slots_;  // by index; index i > 0 is worker i - 1's
    // The current job as one word: generation (bits 16-63) and thread count (0-15). Workers spin on
    // it briefly before sleeping, so back-to-back operations do not pay a wake-up each.
    std::atomic<uint64_t> state_{0};
    const std::function<void(int)>* job_ = nullptr;
    std::atomic<bool> stopping_{false};
    // Workers [0, active_) take part in jobs: as many as the computation expects, or the widest job
    // since. The others sleep until a wider one comes, so that a process computing on few threads
    // does not keep the rest of the machine's cores spinning.
    std::atomic<int> active_{0};
    uint64_t generation_ = 0;
    std::mutex run_mutex_;  // one parallel region at a time
};

// CPUs of the process's affinity mask, at least 1.
int available_cpus();

}  // namespace tensor::cpu
