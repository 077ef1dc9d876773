// The slot runtime's state: per-layer slot maps and bindings, the open expert files, counters and
// the accumulators of the per-ubatch log lines.
#pragma once

#include <sys/uio.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "lm/moe_experts.h"
#include "lookahead_prefetch.h"
#include "moe_slot_runtime.h"

namespace lm {

using Counter = std::atomic<uint64_t>;

struct moe_slot_runtime::impl {
    struct binding {
        tensor::Tensor* tensor;
        const moe_experts_entry* entry;
        // The slots' memory, taken once: graph allocation rewrites the views' data pointers (to the
        // same value) while look-ahead reads run.
        char* data;
    };

    struct pending_install {
        int32_t expert;
        int32_t slot;
    };

    struct map_userdata {
        moe_slot_runtime* runtime = nullptr;
        int32_t layer = -1;
    };

    // One family set to read from: the bank tensors or the window views of a layer.
    struct pack {
        bool packed = false;
        uint64_t base = 0;
        uint64_t stride = 0;
        std::string file;
        std::vector<binding> bindings;
        std::vector<size_t> order;  // indices into bindings by ascending file offset
    };

    struct layer_state {
        bool enabled = false;
        int32_t win_slots = 0;
        uint64_t expert_bytes = 0;
        pack bank;
        pack dec;
        std::vector<int32_t> slot_expert;
        std::vector<int32_t> expert_slot;
        std::vector<uint64_t> slot_tick;
        uint64_t tick = 0;
        std::mutex mutex;
    };

    struct prewarm_place {
        int32_t layer;
        int32_t expert;
        int32_t slot;
    };

    struct install_result {
        int32_t experts = 0;
        int32_t nth = 0;
        int64_t wall_ns = 0;
        int64_t sum_ns = 0;
        int64_t max_ns = 0;
        uint64_t bytes = 0;
    };

    struct run_stats {
        int32_t runs = 0, experts = 0, max_run = 0, zerocopy_runs = 0, zerocopy_experts = 0, scatter_runs = 0,
                scatter_experts = 0;
    };

    struct ubatch_summary {
        int32_t tok = 0, used = 0, layers = 0, unique = 0, miss = 0, nth = 0;
        int64_t wall_ns = 0, sum_ns = 0;
        uint64_t bytes = 0;
        run_stats runs;
    };

    struct flush_marks {
        uint64_t process_ns = 0, readv_bytes = 0, readv_calls = 0, ubatches = 0;
        uint64_t skipped = 0, reads = 0, hits = 0;
    };

    explicit impl(const Model& model);
    ~impl();

    // Construction (moe_runtime_build.cpp).
    void bind_family(tensor::Tensor* t, int64_t n, pack& target) const;
    static void finalize_family_pack(pack& p);
    void bind_layers();
    void check_layers() const;
    void resolve_windows();
    void bind_windows();
    void log_init(uint64_t stride0) const;

    // Slot maps.
    static void reset_maps(layer_state& ls);
    void switch_path(int il, bool window);
    // Frees the slots of reads that never happened, under the layer's lock held by the caller.
    void release_unread(int il, const std::vector<pending_install>& unread);
    // A slot of [0, hi) for a needed expert: the lowest free one, else the least recently used one that is not
    // reserved, needed or (while any other is left) protected; fails when there is none.
    int32_t pick_slot(layer_state& ls, int32_t hi, const std::vector<char>& need, const std::vector<char>& protect,
                      int il);
    void take_prefetched(layer_state& ls, int il, const std::vector<char>& need);
    std::vector<char> take_protected(int il);
    void predict_next(int il, const tensor::Tensor* pred);
    // Frees the layer's slots in the reserved half that a posted look-ahead request now reads into.
    void forget_half(int il);
    void install_prefetch_into_window(int layer, int32_t expert);
    // Slots of the layer's decode window: its own count when set, else the shared one.
    int32_t window_width(const layer_state& ls) const {
        return ls.win_slots >= 1 ? ls.win_slots : decode_width + window_reserve;
    }
    // The lowest free slot of [start, end), else the least recently used one not reserved, taken
    // from its expert and reserved; -1 when none. The caller holds the layer's lock.
    static int32_t claim_window_slot(layer_state& ls, int32_t start, int32_t end);

    // Reads (moe_expert_reads.cpp).
    int fd_for(const std::string& path);
    void apply_experts_nocache(bool on);
    int64_t read_expert_directv(const layer_state& ls, int32_t expert, int32_t slot, bool window);
    bool bypass_active() const;
    void readv_span(int fd, uint64_t offset, const iovec* iov, int n);
    install_result install_pending(const layer_state& ls, const std::vector<pending_install>& list, bool window);
    install_result install_packed_wave(const layer_state& ls, const pending_install* wave, size_t n, bool window);

    // Parking (moe_expert_parking.cpp).
    std::vector<tensor::Buffer*> expert_buffers() const;

    // Prewarm and sweep (moe_prewarm.cpp, moe_sweep.cpp).
    void prewarm_init();
    void prewarm_windows();
    void publish_prewarm_placed();
    void sweep_init();
    void sweep_write(int il, const std::vector<int32_t>& used, const std::vector<int32_t>& predicted);
    void sweep_record(int il, int32_t rows, int32_t k, const std::vector<int32_t>& ids);

    // Statistics and log lines (moe_runtime_stats.cpp).
    void record_runs(const std::vector<pending_install>& list);
    void account_ubatch(int il, int32_t tokens, int32_t k, int32_t unique, int32_t misses, bool window,
                        const install_result& r);
    void flush_ubatch(const char* label, uint64_t n);
    bool should_log_ubatch(int32_t tok, uint64_t n) const;
    void log_summaries();
    void log_totals() const;

    std::vector<std::vector<int32_t>> predictions;
    std::mutex pred_mutex;
    Counter readv_bytes{0}, readv_calls{0};
    Counter process_ns{0}, read_ids_ns{0}, install_ns{0}, write_ids_ns{0};
    Counter unique_experts{0};
    std::vector<uint64_t> layer_misses;
    int32_t matmul_split_n = 0;
    std::vector<std::vector<pending_install>> deferred;
    uint64_t miss_by_rank[16] = {};
    uint64_t window_steps = 0;
    uint64_t decode_steps = 0;
    flush_marks last_flush;
    const Model* model;
    int32_t n_expert = 0;
    int32_t n_expert_used = 0;
    int32_t bank = 0;
    int32_t n_bound = 0;
    bool shared = false;
    int32_t decode_width = 0;
    int32_t window_rows = 1;
    int32_t window_reserve = 0;
    bool unified = true;
    bool on_window = false;
    std::atomic<bool> nocache_on{false};
    int32_t last_layer = -1;
    uint64_t prefill_ubatches = 0, decode_ubatches = 0;
    ubatch_summary ubatch;
    run_stats run_totals;
    std::vector<layer_state> layers;
    std::vector<map_userdata> userdata;
    std::unordered_map<std::string, int> fds;
    std::mutex fd_mutex;
    Counter reads{0}, read_bytes{0}, read_ns{0};
    lookahead_expert_prefetch prefetch;
    tensor::Tensor* lookahead_pred = nullptr;
    std::atomic<bool> parked{false};
    std::mutex park_mutex;
    FILE* sweep_file = nullptr;
    std::vector<std::vector<int32_t>> sweep_pred;
    std::vector<std::vector<int32_t>> prewarm_table;
    bool prewarm_enabled = false;
    std::vector<prewarm_place> prewarm_placed;
    bool prewarm_pending = false;
};

}  // namespace lm
