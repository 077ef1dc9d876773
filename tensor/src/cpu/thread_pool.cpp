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
constexpr int kMaxIndices = 0xffff;  // the width of the thread-count field of the state word

uint64_t pack(uint64_t generation, int n_threads) { return generation << 16 | uint64_t(n_threads); }
uint64_t generation_of(uint64_t state) { return state >> 16; }
int threads_of(uint64_t state) { return int(state & 0xffff); }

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
    slots_ = std::make_unique<Slot[]>(size_t(n) + 1);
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
    state_.fetch_add(uint64_t(1) << 16);
    state_.notify_all();
    for (std::thread& t : workers_) t.join();
}

// A worker's claim of its index for job `generation`. It fails once the caller has taken the index over,
// and also when the worker saw the job late: claims only ever rise, since the caller may already be at
// a later job, whose index it claimed for itself.
bool ThreadPool::claim(Slot& slot, uint64_t generation) {
    uint64_t claimed = slot.claimed.load(std::memory_order_acquire);
    while (claimed < generation) {
        if (slot.claimed.compare_exchange_weak(claimed, generation, std::memory_order_acq_rel)) return true;
    }
    return false;
}

void ThreadPool::worker_loop(int id) {
    const int index = id + 1;
    Slot& slot = slots_[size_t(index)];
    uint64_t seen = 0;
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
        if (index >= threads_of(state) || !claim(slot, seen)) continue;
        (*job_)(index);
        slot.done.store(seen, std::memory_order_release);
        slot.done.notify_one();
    }
}

void ThreadPool::wait_done(int index, uint64_t generation) {
    std::atomic<uint64_t>& done = slots_[size_t(index)].done;
    for (int i = 0;; ++i) {
        const uint64_t seen = done.load(std::memory_order_acquire);
        if (seen == generation) return;
        if (i < kSpins) {
            _mm_pause();
        } else {
            done.wait(seen, std::memory_order_acquire);
        }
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
    const uint64_t job = ++generation_;
    state_.store(pack(job, n_threads), std::memory_order_release);
    state_.notify_all();
    fn(0);
    for (int i = 1; i < n_threads; ++i) {
        if (i > helpers) {
            fn(i);
        } else if (Slot& slot = slots_[size_t(i)]; slot.claimed.load(std::memory_order_relaxed) != job &&
                                                   slot.claimed.exchange(job, std::memory_order_acq_rel) != job) {
            fn(i);
            slot.done.store(job, std::memory_order_relaxed);
        }
    }
    for (int i = 1; i <= helpers; ++i) wait_done(i, job);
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
    // Equal chunks handed out in turn, a few per thread: fast threads take over the work of slow ones,
    // and of workers still waking up, whose indices the caller may run once the chunks are gone. A
    // claim is one fetch-and-add: threads that compare-and-swap a shared start retry each other's claims.
    const int64_t chunk = std::max(grain, n / (4 * int64_t(n_threads)));
    std::atomic<int64_t> next{0};
    run_on_threads(n_threads, [&](int) {
        for (int64_t b = next.fetch_add(chunk, std::memory_order_relaxed); b < n;
             b = next.fetch_add(chunk, std::memory_order_relaxed)) {
            fn(b, std::min(n, b + chunk));
        }
    });
}

}  // namespace tensor::cpu
