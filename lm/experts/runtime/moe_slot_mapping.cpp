#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

#include "model.h"
#include "moe_log.h"
#include "moe_runtime_env.h"
#include "moe_runtime_impl.h"
#include "runtime_error.h"
#include "tensor/backend.h"

namespace lm {

namespace {

using impl = moe_slot_runtime::impl;
bool host_memory(const tensor::Tensor* t) { return !t->buffer || tensor::backend_buffer_is_host(t->buffer); }

void check_tensors(int il, const tensor::Tensor* in, const tensor::Tensor* out, bool served) {
    const bool ok = served && in && out && in->type == tensor::Type::I32 && out->type == tensor::Type::I32 &&
                    in->ne[0] == out->ne[0] && in->ne[1] == out->ne[1];
    if (ok) return;
    const auto dim = [](const tensor::Tensor* t, int d) { return t ? static_cast<long long>(t->ne[d]) : -1LL; };
    fail("invalid MoE slot map tensors at layer %d type=%s/%s shape=%lldx%lld vs %lldx%lld", il,
         in ? tensor::type_name(in->type) : "null", out ? tensor::type_name(out->type) : "null", dim(in, 0),
         dim(in, 1), dim(out, 0), dim(out, 1));
}

std::vector<int32_t> read_ids(const tensor::Tensor* t) {
    const size_t k = size_t(t->ne[0]), rows = size_t(t->ne[1]);
    std::vector<int32_t> ids(k * rows);
    for (size_t r = 0; r < rows; ++r) {
        if (host_memory(t)) {
            std::memcpy(ids.data() + r * k, static_cast<const char*>(t->data) + r * t->nb[1], k * sizeof(int32_t));
        } else {
            tensor::backend_tensor_get(t, ids.data() + r * k, r * t->nb[1], k * sizeof(int32_t));
        }
    }
    return ids;
}

void write_ids(tensor::Tensor* t, const std::vector<int32_t>& ids) {
    const size_t k = size_t(t->ne[0]), rows = size_t(t->ne[1]);
    if (ids.size() != k * rows) fail("MoE slot id count does not match tensor shape");
    for (size_t r = 0; r < rows; ++r) {
        if (host_memory(t)) {
            std::memcpy(static_cast<char*>(t->data) + r * t->nb[1], ids.data() + r * k, k * sizeof(int32_t));
        } else {
            tensor::backend_tensor_set(t, ids.data() + r * k, r * t->nb[1], k * sizeof(int32_t));
        }
    }
}

}  // namespace

void impl::reset_maps(layer_state& ls) {
    for (int32_t& e : ls.slot_expert) {
        if (e != kSlotReserved) e = kSlotFree;
    }
    std::fill(ls.expert_slot.begin(), ls.expert_slot.end(), kSlotFree);
}

// Runs before the mapping takes its own layer's lock, so that no lock is ever taken while another
// layer's is held in both orders: each layer is reset under its own lock, one at a time.
void impl::switch_path(int il, bool window) {
    const auto reset = [](layer_state& ls) {
        const std::lock_guard lock(ls.mutex);
        reset_maps(ls);
    };
    if (window && !on_window) {
        for (layer_state& ls : layers) {
            if (ls.enabled) reset(ls);
        }
        if (prewarm_pending) {
            publish_prewarm_placed();
            prewarm_pending = false;
            moe_log("prewarm: 重挂 %zu 个已预热专家（无 I/O，数据活过 prefill）", prewarm_placed.size());
        } else {
            prewarm_windows();
        }
        on_window = true;
    } else if (!window) {
        on_window = false;
        if (shared) reset(layers[size_t(il)]);
    }
}

void impl::release_unread(int il, const std::vector<pending_install>& unread) {
    layer_state& ls = layers[size_t(il)];
    const auto release = [&ls](const pending_install& p) {
        if (ls.slot_expert[size_t(p.slot)] == p.expert || ls.slot_expert[size_t(p.slot)] == kSlotReserved) {
            ls.slot_expert[size_t(p.slot)] = kSlotFree;
        }
        if (ls.expert_slot[size_t(p.expert)] == p.slot) ls.expert_slot[size_t(p.expert)] = kSlotFree;
    };
    for (const pending_install& p : unread) release(p);
    for (const pending_install& p : deferred[size_t(il)]) release(p);
    deferred[size_t(il)].clear();
}

namespace {

// The lowest free slot in [lo, hi), or -1.
int32_t free_slot(const impl::layer_state& ls, int32_t lo, int32_t hi) {
    for (int32_t s = lo; s < hi; ++s) {
        if (ls.slot_expert[size_t(s)] == kSlotFree) return s;
    }
    return -1;
}

// The least recently used slot in [lo, hi) that is not reserved, needed or protected (either flag
// set may be empty). Only asked when no slot of the range is free.
int32_t oldest_slot(const impl::layer_state& ls, int32_t lo, int32_t hi, const std::vector<char>& need,
                    const std::vector<char>& protect) {
    int32_t victim = -1;
    uint64_t oldest = std::numeric_limits<uint64_t>::max();
    for (int32_t s = lo; s < hi; ++s) {
        const int32_t e = ls.slot_expert[size_t(s)];
        if (e == kSlotReserved || (!need.empty() && need[size_t(e)]) || (!protect.empty() && protect[size_t(e)])) {
            continue;
        }
        if (ls.slot_tick[size_t(s)] >= oldest) continue;
        oldest = ls.slot_tick[size_t(s)];
        victim = s;
    }
    return victim;
}

}  // namespace

int32_t impl::pick_slot(layer_state& ls, int32_t hi, const std::vector<char>& need, const std::vector<char>& protect,
                        int il) {
    const int32_t free = free_slot(ls, 0, hi);
    if (free >= 0) return free;
    int32_t victim = oldest_slot(ls, 0, hi, need, protect);
    if (victim >= 0) {
        prefetch.stats.evict_saved += 1;
        return victim;
    }
    prefetch.stats.evict_forced += 1;
    if (!protect.empty()) victim = oldest_slot(ls, 0, hi, need, {});
    if (victim < 0) {
        fail("layer %d requires more than %d unique experts in one graph; reduce ubatch or increase --moe-slot-bank", il,
             hi);
    }
    return victim;
}

int32_t impl::claim_window_slot(layer_state& ls, int32_t start, int32_t end) {
    int32_t slot = free_slot(ls, start, end);
    if (slot < 0) slot = oldest_slot(ls, start, end, {}, {});
    if (slot < 0) return slot;
    const int32_t previous = ls.slot_expert[size_t(slot)];
    if (previous >= 0) ls.expert_slot[size_t(previous)] = kSlotFree;
    ls.slot_expert[size_t(slot)] = kSlotReserved;
    return slot;
}

// Experts the bank-path prefetcher read for this layer become resident where they were read.
void impl::take_prefetched(layer_state& ls, int il, const std::vector<char>& need) {
    std::vector<lookahead_expert_prefetch::hit> hits;
    prefetch.take(il, hits);
    for (const lookahead_expert_prefetch::hit& h : hits) {
        if (h.expert < 0 || h.expert >= n_expert || !need[size_t(h.expert)] || ls.expert_slot[size_t(h.expert)] >= 0) {
            continue;
        }
        const int32_t previous = ls.slot_expert[size_t(h.slot)];
        if (previous >= 0) ls.expert_slot[size_t(previous)] = kSlotFree;
        ls.slot_expert[size_t(h.slot)] = h.expert;
        ls.expert_slot[size_t(h.expert)] = h.slot;
        ls.slot_tick[size_t(h.slot)] = ++ls.tick;
        prefetch.stats.hits += 1;
    }
}

// The experts the look-ahead just brought into this layer's window, as flags by expert.
std::vector<char> impl::take_protected(int il) {
    std::vector<int32_t> predicted;
    {
        const std::lock_guard lock(pred_mutex);
        predicted.swap(predictions[size_t(il)]);
    }
    std::vector<char> protect;
    if (predicted.empty()) return protect;
    protect.assign(size_t(n_expert), 0);
    for (int32_t e : predicted) {
        if (e >= 0 && e < n_expert) protect[size_t(e)] = 1;
    }
    return protect;
}

// The bank path keeps a layer's maps across ubatches, so experts taken from an earlier look-ahead
// still name the reserved half that a new request for the layer is overwriting now.
void impl::forget_half(int il) {
    layer_state& ls = layers[size_t(il)];
    const std::lock_guard lock(ls.mutex);
    const int32_t first = prefetch.half_first(il);
    for (int32_t s = first; s < first + prefetch.depth(); ++s) {
        const int32_t e = ls.slot_expert[size_t(s)];
        if (e < 0) continue;
        ls.expert_slot[size_t(e)] = kSlotFree;
        ls.slot_expert[size_t(s)] = kSlotFree;
    }
}

void impl::predict_next(int il, const tensor::Tensor* pred) {
    const std::vector<int32_t> p = read_ids(pred);
    const size_t next = size_t(il) + 1;
    if (next >= layers.size()) return;
    {
        const std::lock_guard lock(pred_mutex);
        predictions[next] = p;
    }
    std::vector<int32_t> misses;
    {
        layer_state& ls = layers[next];
        const std::lock_guard lock(ls.mutex);
        for (int32_t e : p) {
            if (e >= 0 && e < n_expert && ls.expert_slot.size() == size_t(n_expert) && ls.expert_slot[size_t(e)] < 0) {
                misses.push_back(e);
            }
        }
    }
    prefetch.stats.cached += p.size() - misses.size();
    if (!misses.empty() && prefetch.arm(int(next), misses) && decode_width < 1) forget_half(int(next));
    if (sweep_file) sweep_pred[next] = p;
}

void moe_slot_runtime::process(int il, const tensor::Tensor* ids_in, tensor::Tensor* ids_out,
                               const tensor::Tensor* pred) {
    ensure_unparked();
    impl& s = *impl_;
    check_tensors(il, ids_in, ids_out, uses_layer(il));
    const int32_t k = int32_t(ids_in->ne[0]), rows = int32_t(ids_in->ne[1]);
    const bool window = s.decode_width > 0 && rows <= s.window_rows;
    const bool single = rows == 1 && s.prefetch.enabled();
    if (nocache_mode() == -1) {
        const bool want = rows > s.window_rows;
        if (want != s.nocache_on) {
            s.nocache_on = want;
            s.apply_experts_nocache(want);
        }
    }
    if (single && window) {
        std::vector<lookahead_expert_prefetch::hit> published_themselves;
        s.prefetch.take(il, published_themselves);
    }
    // A worker still reading into the reserved bank slots must not race this ubatch's installs.
    if (rows != 1) s.prefetch.wait_idle_and_drop();
    s.switch_path(il, window);
    impl::layer_state& ls = s.layers[size_t(il)];
    const std::lock_guard lock(ls.mutex);

    int64_t t0 = tensor::time_ns();
    const std::vector<int32_t> ids = read_ids(ids_in);
    s.read_ids_ns += tensor::time_ns() - t0;
    if (window && rows == 1) {
        s.window_steps += 1;
        for (int32_t p = 0; p < std::min(k, 16); ++p) {
            const int32_t e = ids[size_t(p)];
            if (e >= 0 && e < s.n_expert && ls.expert_slot[size_t(e)] < 0) s.miss_by_rank[p] += 1;
        }
    }
    std::vector<char> need(size_t(s.n_expert), 0);
    for (int32_t e : ids) {
        if (e < 0 || e >= s.n_expert) fail("MoE expert id is out of range");
        need[size_t(e)] = 1;
    }
    if (single && !window) s.take_prefetched(ls, il, need);
    const int32_t reserve = s.window_reserve;
    const int32_t width = s.window_width(ls);
    // Slots [0, hi) serve this graph: the window's cache part, or the bank below its look-ahead slots.
    const int32_t hi = window ? width - (s.unified ? 0 : reserve) : s.bank - (single ? 2 * s.prefetch.depth() : 0);
    const std::vector<char> protect = window && s.prefetch.enabled() ? s.take_protected(il) : std::vector<char>{};

    s.release_unread(il, {});
    // Only a layer whose products the graph splits has the trigger that reads deferred experts.
    const bool defer = window && s.model->layers[size_t(il)].splittable_experts() && s.matmul_split_n > 0 &&
                       k - s.matmul_split_n > 0;
    std::vector<int32_t> out(ids.size(), kSlotFree);
    std::vector<impl::pending_install> pending;
    try {
        for (size_t i = 0; i < ids.size(); ++i) {
            const int32_t e = ids[i];
            if (ls.expert_slot[size_t(e)] >= 0) {
                out[i] = ls.expert_slot[size_t(e)];
                continue;
            }
            const int32_t v = s.pick_slot(ls, hi, need, protect, il);
            const int32_t previous = ls.slot_expert[size_t(v)];
            if (previous >= 0) ls.expert_slot[size_t(previous)] = kSlotFree;
            ls.slot_tick[size_t(v)] = ++ls.tick;
            out[i] = v;
            if (defer && int32_t(i % size_t(k)) >= k - s.matmul_split_n) {
                ls.slot_expert[size_t(v)] = kSlotReserved;
                s.deferred[size_t(il)].push_back({e, v});
            } else {
                ls.slot_expert[size_t(v)] = e;
                ls.expert_slot[size_t(e)] = v;
                pending.push_back({e, v});
            }
        }
        int32_t unique = 0;
        for (char n : need) unique += n;
        s.unique_experts += uint64_t(unique);
        t0 = tensor::time_ns();
        const impl::install_result installed = s.install_pending(ls, pending, window);
        s.install_ns += tensor::time_ns() - t0;
        s.record_runs(pending);
        if (single && pred) s.predict_next(il, pred);
        s.sweep_record(il, rows, k, ids);
        s.account_ubatch(il, rows, k, unique, int32_t(pending.size()), window, installed);
    } catch (...) {
        s.release_unread(il, pending);
        throw;
    }
    const int32_t lookahead_from = width - reserve;
    for (int32_t slot : out) {
        if (slot < 0) fail("MoE expert was not installed");
        ls.slot_tick[size_t(slot)] = ++ls.tick;
        if (window && reserve > 0 && slot >= lookahead_from) s.prefetch.stats.used += 1;
    }
    t0 = tensor::time_ns();
    write_ids(ids_out, out);
    s.write_ids_ns += tensor::time_ns() - t0;
}

void moe_slot_runtime::process_deferred(int il) {
    impl& s = *impl_;
    if (il < 0 || size_t(il) >= s.layers.size() || s.deferred[size_t(il)].empty()) return;
    impl::layer_state& ls = s.layers[size_t(il)];
    std::vector<impl::pending_install>& list = s.deferred[size_t(il)];
    if (ls.enabled) {
        try {
            for (const impl::pending_install& p : list) s.read_expert_directv(ls, p.expert, p.slot, true);
        } catch (...) {
            const std::lock_guard lock(ls.mutex);
            s.release_unread(il, {});
            throw;
        }
        const std::lock_guard lock(ls.mutex);
        for (const impl::pending_install& p : list) {
            ls.slot_expert[size_t(p.slot)] = p.expert;
            ls.expert_slot[size_t(p.expert)] = p.slot;
        }
    }
    list.clear();
}

void moe_slot_runtime::map_custom(tensor::Tensor* dst, const tensor::Tensor* a, int ith, int, void* userdata) {
    if (ith != 0) return;
    auto* u = static_cast<impl::map_userdata*>(userdata);
    const int64_t t0 = tensor::time_ns();
    u->runtime->process(u->layer, a, dst, nullptr);
    u->runtime->add_process_ns(tensor::time_ns() - t0);
}

void moe_slot_runtime::map_custom_lookahead(tensor::Tensor* dst, const tensor::Tensor* a, const tensor::Tensor* b,
                                            int ith, int, void* userdata) {
    if (ith != 0) return;
    auto* u = static_cast<impl::map_userdata*>(userdata);
    const int64_t t0 = tensor::time_ns();
    u->runtime->process(u->layer, a, dst, b);
    u->runtime->add_process_ns(tensor::time_ns() - t0);
}

void moe_slot_runtime::map_custom_deferred(tensor::Tensor* dst, const tensor::Tensor* a, const tensor::Tensor*, int ith,
                                           int, void* userdata) {
    if (ith != 0) return;
    auto* u = static_cast<impl::map_userdata*>(userdata);
    std::memcpy(dst->data, a->data, tensor::nbytes(a));
    u->runtime->process_deferred(u->layer);
}

tensor::Tensor* moe_slot_runtime::build_slot_ids_tensor(tensor::Context* g, tensor::Tensor* ids, int il) {
    if (!uses_layer(il)) return ids;
    tensor::Tensor* pred = std::exchange(impl_->lookahead_pred, nullptr);
    void* userdata = &impl_->userdata[size_t(il)];
    if (pred && impl_->prefetch.enabled()) return tensor::map_custom2(g, ids, pred, map_custom_lookahead, 1, userdata);
    return tensor::map_custom1(g, ids, map_custom, 1, userdata);
}

tensor::Tensor* moe_slot_runtime::build_deferred_trigger(tensor::Context* g, tensor::Tensor* a, tensor::Tensor* b,
                                                         int il) {
    return tensor::map_custom2(g, a, b, map_custom_deferred, 1, &impl_->userdata[size_t(il)]);
}

}  // namespace lm
