/*
 * Passes one request at a time to a background reader and brings the outcome back. arm fills req_,
 * the worker copies it out, reads with the mutex released and stores it in res_, from which take
 * hands out slots. mutex_ guards both of these and the has_request_ and busy_ flags; busy_ covers
 * the time when the request is in the worker's hands alone. init has to come first, since
 * set_depth does nothing before it.
 */
#include "lookahead_prefetch.h"

#include <algorithm>
#include <cstdlib>
#include <exception>

#include "env_switch.h"
#include "moe_log.h"
#include "moe_runtime_env.h"
#include "parallel_reads.h"

namespace lm {

namespace {

lookahead_expert_prefetch::request empty_request() {
    lookahead_expert_prefetch::request r;
    // The ids array has no default value, so it is filled here; -1 also marks an expert whose read
    // failed.
    std::fill(std::begin(r.ids), std::end(r.ids), -1);
    return r;
}

int initial_depth() {
    if (!env_switch("LLAMA_MOE_LOOKAHEAD_PREFETCH")) {
        const char* value = std::getenv("LLAMA_MOE_LOOKAHEAD_PREFETCH");
        if (std::getenv("LLAMA_MOE_FATE") || std::getenv("LLAMA_MOE_FATE_DEPTH")) {
            moe_log("lookahead-prefetch: off, and LLAMA_MOE_FATE* is no longer read; use "
                    "LLAMA_MOE_LOOKAHEAD_PREFETCH[=_DEPTH]");
        } else {
            moe_log("lookahead-prefetch: off (LLAMA_MOE_LOOKAHEAD_PREFETCH=%s)", value ? value : "unset");
        }
        return 0;
    }
    const char* depth = std::getenv("LLAMA_MOE_LOOKAHEAD_PREFETCH_DEPTH");
    const int d = depth ? std::atoi(depth) : 8;
    // A depth outside 0..kMaxDepth falls back to 8, so "20" gives 8, while text without a leading
    // number parses as 0 and leaves prefetch off.
    return d >= 0 && d <= lookahead_expert_prefetch::kMaxDepth ? d : 8;
}

}  // namespace

lookahead_expert_prefetch::lookahead_expert_prefetch() : req_(empty_request()), res_(empty_request()) {}

lookahead_expert_prefetch::~lookahead_expert_prefetch() { stop(); }

void lookahead_expert_prefetch::init(int bank, int n_expert, int last_layer, Reader reader) {
    bank_ = bank;
    n_expert_ = n_expert;
    last_layer_ = last_layer;
    reader_ = std::move(reader);
    initialized_ = true;
    const int d = initial_depth();
    const char* limit = std::getenv("LLAMA_MOE_PREFETCH_READ");
    read_limit_ = limit ? std::atoi(limit) : -1;
    set_depth(d);
    // The limit counts experts read per request; unset, negative or above the depth, it becomes
    // the depth, so a request fits one half.
    if (read_limit_ < 0 || read_limit_ > depth_) read_limit_ = depth_;
}

void lookahead_expert_prefetch::set_depth(int depth) {
    if (!initialized_) return;
    int d = std::clamp(depth, 0, kMaxDepth);
    // The two halves must leave at least 8 slots of the bank over: depth 8 needs a bank of 24.
    if (depth > 0 && bank_ < 2 * d + 8) {
        moe_log("lookahead-prefetch: off, bank %d too small for depth %d", bank_, d);
        d = 0;
    }
    if (d == this->depth() && (d == 0 || worker_.joinable())) return;
    {
        std::unique_lock lock(mutex_);
        // half_first depends on depth_, so the depth may change only while no read is running;
        // results placed under the old depth are dropped with it.
        cv_idle_.wait(lock, [this] { return !busy_; });
        has_request_ = false;
        res_ = empty_request();
        if (d == 0) {
            enabled_ = false;
        } else {
            depth_ = d;
            enabled_ = true;
        }
    }
    if (d > 0 && !worker_.joinable()) {
        stop_ = false;
        worker_ = std::thread([this] { worker(); });
    }
    log_on_or_off();
}

void lookahead_expert_prefetch::log_on_or_off() const {
    if (enabled_) {
        moe_log("lookahead-prefetch: on depth=%d reserved=[%d,%d)", depth_.load(), bank_ - 2 * depth_, bank_);
    } else {
        moe_log("lookahead-prefetch: off (depth=0)");
    }
}

bool lookahead_expert_prefetch::arm(int layer, const std::vector<int32_t>& ids) {
    if (layer <= 0 || !enabled_ || layer > last_layer_ || ids.empty()) return false;
    // With a limit of 0 the prediction is counted and nothing is read.
    if (read_limit_ < 1) {
        stats.predicted += 1;
        return false;
    }
    const std::lock_guard lock(mutex_);
    // A busy mailbox drops the new request instead of making the caller wait for the disk.
    if (has_request_ || busy_) {
        stats.skipped += 1;
        return false;
    }
    request r = empty_request();
    r.layer = layer;
    r.parity = layer & 1;
    for (int32_t id : ids) {
        if (r.count >= read_limit_) break;
        // Bad and repeated ids do not use up the limit: with a limit of 2, the list 5, 5, -1, 9
        // yields 5 and 9.
        if (id < 0 || id >= n_expert_ || std::find(r.ids, r.ids + r.count, id) != r.ids + r.count) continue;
        r.ids[r.count++] = id;
    }
    if (r.count < 1) return false;
    req_ = r;
    has_request_ = true;
    // A finished result for this layer is stale now: the new request overwrites its slots, and a
    // take before the worker starts must not hand them out.
    res_ = empty_request();
    stats.armed += 1;
    cv_.notify_one();
    return true;
}

void lookahead_expert_prefetch::read_request(request& r) {
    const int base = half_first(r.layer);
    const auto read = [&](int i) {
        if (r.ids[i] < 0) return;
        try {
            // Position i in the request fixes the slot. With bank 32 and depth 8, even layers fill
            // slots 16 to 23 and odd layers 24 to 31.
            reader_(r.layer, r.ids[i], into_window_ ? -1 : base + i);
            stats.reads += 1;
        } catch (const std::exception&) {
            // The failed entry keeps its place so the later ids still match their slots; take
            // passes the -1 on as that hit's expert.
            r.ids[i] = -1;
        }
    };
    run_reads(size_t(r.count), std::min(r.count, moe_ssd_io_threads()), [&read](size_t i) { read(int(i)); });
}

void lookahead_expert_prefetch::worker() {
    while (true) {
        request r;
        {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [this] { return stop_ || has_request_; });
            if (stop_) return;
            r = req_;
            // Both flags change under one lock, so a waiter cannot see the request as neither
            // waiting nor being read.
            has_request_ = false;
            busy_ = true;
        }
        read_request(r);
        {
            const std::lock_guard lock(mutex_);
            res_ = r;
            busy_ = false;
        }
        cv_idle_.notify_all();
    }
}

void lookahead_expert_prefetch::take(int layer, std::vector<hit>& hits) {
    if (!enabled_) return;
    const std::lock_guard lock(mutex_);
    if (into_window_) {
        res_ = empty_request();
        return;
    }
    // take does not wait for a read in progress; the caller simply gets no hits.
    if (busy_) return;
    if (res_.layer == layer && res_.count > 0) {
        const int base = half_first(res_.layer);
        for (int i = 0; i < res_.count; ++i) hits.push_back({res_.ids[i], base + i});
    }
    res_ = empty_request();
}

void lookahead_expert_prefetch::set_into_window(bool on) {
    const std::lock_guard lock(mutex_);
    into_window_ = on;
}

void lookahead_expert_prefetch::wait_idle() {
    std::unique_lock lock(mutex_);
    cv_idle_.wait(lock, [this] { return !enabled_ || (!has_request_ && !busy_); });
}

void lookahead_expert_prefetch::wait_idle_and_drop() {
    if (!enabled_) return;
    wait_idle();
    const std::lock_guard lock(mutex_);
    res_ = empty_request();
}

void lookahead_expert_prefetch::stop() {
    {
        const std::lock_guard lock(mutex_);
        // Setting the flag under the mutex keeps the worker from missing the wake-up between its
        // test and its sleep. A request still waiting is left unread, because the worker tests
        // stop_ first.
        stop_ = true;
    }
    cv_.notify_all();
    if (worker_.joinable()) worker_.join();
    enabled_ = false;
}

}  // namespace lm
