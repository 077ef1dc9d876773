#include "cpu/thread_pool.h"

#include <immintrin.h>
#include <sched.h>

#include <algorithm>
#include <exception>
#include <system_error>

namespace tensor::cpu {

namespace {

// About half a millisecond of polling: long enough to bridge the gap between two operations of
// one graph, short enough not to burn a core once the graph is done.
constexpr int kSpins = 10000;
constexpr int kMaxIndices = 0xffff;  // the width of the claimed-indices field of the state word

uint64_t pack(uint32_t generation, int n_threads, int claimed) {
    return uint64_t(generation) << 32 | uint64_t(n_threads) << 16 | uint64_t(claimed);
}
uint32_t generation_of(uint64_t state) { return uint32_t(state >> 32); }
int threads_of(uint64_t state) { return int(state >> 16 & 0xffff); }
int claimed_of(uint64_t state) { return int(state & 0xffff); }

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
    for (int i = 0; i < n; ++i) {
        // Under a thread or address-space limit the pool runs with the workers it could start:
        // the caller runs whatever they leave, so fewer workers only cost speed.
        try {
            workers_.emplace_back([this, i] { worker_loop(i); });
        } catch (const std::system_error&) {
            break;
        }
    }
}

ThreadPool::~ThreadPool() {
    stopping_.store(true);
    active_.store(int(workers_.size()));
    active_.notify_all();
    state_.fetch_add(uint64_t(1) << 32);
    state_.notify_all();
    for (std::thread& t : workers_) t.join();
}

// Takes the next index of the job `state` describes; false once that job is over or fully claimed.
bool ThreadPool::claim(uint64_t state, int& index) {
    const uint32_t job = generation_of(state);
    while (generation_of(state) == job && claimed_of(state) < threads_of(state)) {
        if (state_.compare_exchange_weak(state, state + 1, std::memory_order_acq_rel, std::memory_order_acquire)) {
            index = claimed_of(state);
            return true;
        }
    }
    return false;
}

void ThreadPool::worker_loop(int id) {
    uint32_t seen = 0;
    for (;;) {
        if (const int active = active_.load(std::memory_order_acquire); id >= active) {
            active_.wait(active, std::memory_order_acquire);
            continue;
        }
        uint64_t state = state_.load(std::memory_order_acquire);
        for (int i = 0; i < kSpins && generation_of(state) == seen; ++i) {
            _mm_pause();
            state = state_.load(std::memory_order_acquire);
        }
        while (generation_of(state) == seen) {
            state_.wait(state, std::memory_order_acquire);
            state = state_.load(std::memory_order_acquire);
        }
        if (stopping_.load()) return;
        seen = generation_of(state);
        int index = 0;
        if (!claim(state, index)) continue;
        (*job_)(index);
        finished_.fetch_add(1, std::memory_order_release);
        finished_.notify_one();
    }
}

void ThreadPool::expect_threads(int n_threads) {
    const int helpers = std::clamp(n_threads - 1, 0, int(workers_.size()));
    if (active_.exchange(helpers, std::memory_order_acq_rel) < helpers) active_.notify_all();
}

void ThreadPool::run_on_threads(int n_threads, const std::function<void(int)>& fn) {
    // More indices than threads are fine: the caller runs whatever the workers leave.
    n_threads = std::clamp(n_threads, 1, kMaxIndices);
    if (n_threads == 1 || workers_.empty()) {
        for (int i = 0; i < n_threads; ++i) fn(i);
        return;
    }
    // What an index throws (scratch memory that cannot grow) would end the process on a worker, and
    // would leave workers running the job on a frame the caller had left: the first is kept and
    // thrown on the caller once every index is done.
    std::mutex failure_mutex;
    std::exception_ptr failure;
    const std::function<void(int)> guarded = [&](int index) {
        try {
            fn(index);
        } catch (...) {
            const std::lock_guard lock(failure_mutex);
            if (!failure) failure = std::current_exception();
        }
    };
    run_guarded(n_threads, guarded);
    if (failure) std::rethrow_exception(failure);
}

void ThreadPool::run_guarded(int n_threads, const std::function<void(int)>& fn) {
    std::lock_guard run_lock(run_mutex_);
    const int helpers = std::min(n_threads - 1, int(workers_.size()));
    if (helpers > active_.load(std::memory_order_relaxed)) {
        active_.store(helpers, std::memory_order_release);
        active_.notify_all();
    }
    job_ = &fn;
    finished_.store(0, std::memory_order_relaxed);
    const uint64_t job = pack(++generation_, n_threads, 0);
    state_.store(job + 1, std::memory_order_release);  // index 0 is the caller's
    state_.notify_all();
    fn(0);
    const int claimed = claimed_of(state_.exchange(job + uint64_t(n_threads), std::memory_order_acq_rel));
    for (int i = claimed; i < n_threads; ++i) fn(i);
    for (int i = 0;; ++i) {
        const int finished = finished_.load(std::memory_order_acquire);
        if (finished == claimed - 1) return;
        if (i < kSpins) {
            _mm_pause();
        } else {
            finished_.wait(finished, std::memory_order_acquire);
        }
    }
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
    // Each thread takes a share of what is left, shrinking towards `grain`: large first chunks
    // keep the claims few, small last ones let fast threads take over the work of slow ones.
    const int64_t divisor = 2 * int64_t(n_threads);
    std::atomic<int64_t> next{0};
    run_on_threads(n_threads, [&](int) {
        int64_t begin = next.load(std::memory_order_relaxed);
        while (begin < n) {
            const int64_t end = std::min(n, begin + std::max(grain, (n - begin) / divisor));
            if (next.compare_exchange_weak(begin, end, std::memory_order_relaxed)) {
                fn(begin, end);
                begin = next.load(std::memory_order_relaxed);
            }
        }
    });
}

}  // namespace tensor::cpu
