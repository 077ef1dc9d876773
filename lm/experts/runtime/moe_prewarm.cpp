/*
 * Fills the decode windows ahead of use from a text table with one line of expert ids per layer.
 * prewarm_init loads the table, and prewarm_windows claims slots, reads all claims in parallel and
 * then publishes those that succeeded. What was published is kept in prewarm_placed, from which
 * publish_prewarm_placed can restore the map entries without reading again. Each layer's maps
 * change under that layer's mutex, which is released during the reads.
 */
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>

#include "moe_log.h"
#include "moe_runtime_env.h"
#include "moe_runtime_impl.h"
#include "parallel_reads.h"

namespace lm {

namespace {

using impl = moe_slot_runtime::impl;

// Appends the valid expert ids of one table line; false for a line that does not count.
bool parse_line(const char* line, int32_t n_expert, std::vector<int32_t>& out) {
    while (*line == ' ' || *line == '\t') ++line;
    // Blank and comment lines do not count, so they do not shift the layer that the next line
    // belongs to.
    if (*line == '#' || *line == '\r' || *line == '\n' || *line == '\0') return false;
    // Whatever is not a number acts as a separator. With 16 experts, "3,-7 x12 # 5" gives 3 and
    // 12: -7 is out of range and the 5 sits behind the comment mark.
    for (const char* p = line; *p && *p != '#';) {
        const bool starts = (*p >= '0' && *p <= '9') || ((*p == '-' || *p == '+') && p[1] >= '0' && p[1] <= '9');
        if (!starts) {
            ++p;
            continue;
        }
        char* end = nullptr;
        const long v = std::strtol(p, &end, 10);
        if (v >= 0 && v < n_expert) out.push_back(int32_t(v));
        p = end;
    }
    // A line with numbers but no valid id still counts and leaves its layer with an empty list.
    return true;
}

// The caller must hold the layer's mutex, as both maps and the tick have to change together.
void publish(impl::layer_state& ls, int32_t expert, int32_t slot) {
    ls.slot_expert[size_t(slot)] = expert;
    ls.expert_slot[size_t(expert)] = slot;
    ls.slot_tick[size_t(slot)] = ++ls.tick;
}

}  // namespace

void impl::prewarm_init() {
    const char* path = std::getenv("LLAMA_MOE_PREWARM");
    if (!path || !*path) return;
    FILE* f = std::fopen(path, "r");
    if (!f) {
        moe_log("prewarm: 打不开表文件 %s", path);
        return;
    }
    prewarm_table.assign(layers.size(), {});
    int lines = 0, experts = 0;
    char buffer[16384];
    while (size_t(lines) < layers.size() && std::fgets(buffer, sizeof buffer, f)) {
        if (!parse_line(buffer, n_expert, prewarm_table[size_t(lines)])) continue;
        experts += int(prewarm_table[size_t(lines)].size());
        ++lines;
    }
    std::fclose(f);
    // decode_width is read here, so the windows must have been settled before this runs.
    prewarm_enabled = experts > 0 && decode_width > 0;
    moe_log("prewarm: 表 %s -> %d 层 / %d 个专家, decode_window=%d, enabled=%s", path, lines, experts, decode_width,
            prewarm_enabled ? "on" : "off");
    if (decode_width < 1) moe_log("prewarm: 窗口未开（LLAMA_MOE_DECODE_WINDOW=0），预热不会生效");
}

void impl::prewarm_windows() {
    if (!prewarm_enabled || decode_width < 1) return;
    const int64_t t0 = tensor::time_ns();
    std::vector<prewarm_place> claims;
    size_t listed = 0;
    for (size_t il = 0; il < layers.size() && il < prewarm_table.size(); ++il) {
        layer_state& ls = layers[il];
        if (!ls.enabled || prewarm_table[il].empty()) continue;
        const std::lock_guard lock(ls.mutex);
        listed += prewarm_table[il].size();
        // Prewarming stays out of the slots reserved for prefetch: a window of 32 with a reserve
        // of 8 offers slots 0 to 23.
        const int32_t cache = std::max(1, window_width(ls) - window_reserve);
        for (int32_t e : prewarm_table[il]) {
            // Only published experts are caught here. An id listed twice can claim two slots, and
            // the publishing step below frees the second.
            if (e < 0 || e >= n_expert || ls.expert_slot[size_t(e)] >= 0) continue;
            const int32_t slot = claim_window_slot(ls, 0, cache);
            if (slot >= 0) claims.push_back({int32_t(il), e, slot});
        }
    }
    // Elements are char and not bool, because vector<bool> packs bits and threads writing
    // neighbouring ones would collide.
    std::vector<char> ok(claims.size(), 0);
    std::atomic<int> reads_done{0};
    std::atomic<uint64_t> bytes{0};
    const int t = int(std::min<size_t>(claims.size(), size_t(moe_ssd_io_threads())));
    run_reads(claims.size(), t, [&](size_t i) {
        const layer_state& ls = layers[size_t(claims[i].layer)];
        try {
            read_expert_directv(ls, claims[i].expert, claims[i].slot, true);
            // Reached only when the read did not throw; a failed read leaves the flag at 0 and
            // costs just that one expert.
            ok[i] = 1;
            reads_done += 1;
            bytes += ls.expert_bytes;
        } catch (const std::exception&) {
        }
    });
    std::vector<prewarm_place> placed;
    for (size_t il = 0; il < layers.size(); ++il) {
        bool any = false;
        for (const prewarm_place& c : claims) any = any || c.layer == int32_t(il);
        if (!any) continue;
        layer_state& ls = layers[il];
        const std::lock_guard lock(ls.mutex);
        for (size_t i = 0; i < claims.size(); ++i) {
            const prewarm_place& c = claims[i];
            if (c.layer != int32_t(il)) continue;
            // The slot goes back if its read failed or if the expert has gained a slot in the
            // meantime.
            if (!ok[i] || ls.expert_slot[size_t(c.expert)] >= 0) {
                ls.slot_expert[size_t(c.slot)] = kSlotFree;
                continue;
            }
            publish(ls, c.expert, c.slot);
            placed.push_back(c);
        }
    }
    prewarm_placed = placed;
    prewarm_pending = !prewarm_placed.empty();
    const double ms = double(tensor::time_ns() - t0) / 1e6;
    moe_log("prewarm: 表 %zu 专家 -> 认领 %d / 读入 %d / 发布 %zu，%.1f MiB，wall=%.1f ms (%d 线程，缓存区)", listed,
            int(claims.size()), reads_done.load(), prewarm_placed.size(), double(bytes) / 1048576.0, ms, std::max(t, 1));
}

void impl::publish_prewarm_placed() {
    for (const prewarm_place& p : prewarm_placed) {
        if (p.layer < 0 || size_t(p.layer) >= layers.size() || !layers[size_t(p.layer)].enabled) continue;
        layer_state& ls = layers[size_t(p.layer)];
        if (p.expert < 0 || p.expert >= n_expert || p.slot < 0 || size_t(p.slot) >= ls.slot_expert.size()) continue;
        const std::lock_guard lock(ls.mutex);
        // Both sides must still be free, so an entry made since then is not overwritten. Only the
        // maps are written, which relies on the slot still holding the bytes read earlier.
        if (ls.slot_expert[size_t(p.slot)] == kSlotFree && ls.expert_slot[size_t(p.expert)] < 0) {
            publish(ls, p.expert, p.slot);
        }
    }
}

void moe_slot_runtime::prewarm_experts() {
    if (impl_->prewarm_enabled) impl_->prewarm_windows();
}

}  // namespace lm
