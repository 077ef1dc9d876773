// The look-ahead prefetcher: a background worker with a one-request mailbox that reads the experts
// predicted for the next layer while the current layer computes. Without decode windows it reads
// into the top 2 x depth slots of the bank, one half per layer parity; with windows it reads
// straight into the target layer's window and hands out nothing.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace lm {

class lookahead_expert_prefetch {
public:
    static constexpr int kMaxDepth = 16;

    struct request {
        int32_t layer = -1;
        int32_t parity = 0;
        int32_t count = 0;
        int32_t ids[kMaxDepth];
    };

    struct hit {
        int32_t expert;
        int32_t slot;
    };

    // Reads one expert of a layer into a bank slot, or into the layer's window when slot is -1.
    using Reader = std::function<void(int layer, int expert, int slot)>;

    struct counter_set {
        std::atomic<uint64_t> hits{0}, armed{0}, skipped{0}, reads{0}, predicted{0}, evict_saved{0},
            evict_forced{0}, cached{0}, used{0};
    };

    lookahead_expert_prefetch();
    ~lookahead_expert_prefetch();
    lookahead_expert_prefetch(const lookahead_expert_prefetch&) = delete;
    lookahead_expert_prefetch& operator=(const lookahead_expert_prefetch&) = delete;

    void init(int bank, int n_expert, int last_layer, Reader reader);
    void set_depth(int depth);
    // True when a request was posted: its layer's parity half is then being overwritten.
    bool arm(int layer, const std::vector<int32_t>& ids);
    void take(int layer, std::vector<hit>& hits);
    void set_into_window(bool on);
    // Waits until no request waits or is read.
    void wait_idle();
    // As wait_idle, then drops the finished result.
    void wait_idle_and_drop();
    // Ends the worker after the request it is reading.
    void stop();

    bool enabled() const { return enabled_; }
    int depth() const { return enabled_ ? depth_.load() : 0; }
    // The depth of the requests armed so far: switching prefetch off keeps it.
    int armed_depth() const { return depth_; }
    int read_limit() const { return read_limit_; }
    // The first bank slot of the reserved half that requests for this layer read into.
    int half_first(int layer) const { return bank_ - 2 * depth_ + ((layer & 1) == 1 ? depth_.load() : 0); }

    counter_set stats;

private:
    void worker();
    void read_request(request& r);
    void log_on_or_off() const;

    std::atomic<bool> enabled_{false};
    std::atomic<int32_t> depth_{8};
    int32_t read_limit_ = 0;
    int32_t bank_ = 0;
    int32_t n_expert_ = 0;
    int32_t last_layer_ = -1;
    std::thread worker_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::condition_variable cv_idle_;
    bool stop_ = false;
    bool has_request_ = false;
    bool busy_ = false;
    request req_;
    request res_;
    Reader reader_;
    bool into_window_ = false;
    bool initialized_ = false;
};

}  // namespace lm
