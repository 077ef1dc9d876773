/*
 * Gives each layer its own window of expert slots for decoding, and fills those slots from
 * prefetch. resolve_windows settles the widths and the batch size they can serve, bind_windows
 * then attaches the window tensors, and install_prefetch_into_window loads a single expert.
 * decode_width is the switch between them: it is positive once windows are chosen, returns to 0
 * when binding fails, and below 1 it makes the install step do nothing.
 */
#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "model.h"
#include "moe_log.h"
#include "moe_runtime_impl.h"
#include "runtime_error.h"
#include "slot_families.h"

namespace lm {

namespace {

using impl = moe_slot_runtime::impl;

bool env_set(const char* name) { return std::getenv(name) != nullptr; }

int32_t max_rows_requested() {
    const char* v = std::getenv("LLAMA_MOE_WINDOW_MAX_ROWS");
    // Unset, empty, non-numeric and smaller values all come out as 1, the single-row case.
    const int n = v && *v ? std::atoi(v) : 1;
    return n < 2 ? 1 : n;
}

std::string bind_error(size_t il, const char* family, const tensor::Tensor* t, int32_t width, const char* what) {
    char text[768];
    std::snprintf(text, sizeof text, "layer %zu family %s: name=%s ne2=%lld nbytes=%zu win=%d :: %s", il, family,
                  tensor::get_name(t), static_cast<long long>(t->ne[2]), tensor::nbytes(t), width, what);
    return text;
}

}  // namespace

void impl::resolve_windows() {
    const char* env = std::getenv("LLAMA_MOE_DECODE_WINDOW");
    if (!env || !*env) {
        moe_log("decode-cache: off（设 LLAMA_MOE_DECODE_WINDOW 开启，留空=按 bank 自动取最大）");
        return;
    }
    if (!shared) {
        moe_log("decode-cache: off（仅共享 bank 模式支持按层窗口）");
        return;
    }
    // The variable only opens the gate here; the width itself is whatever the model reports, and
    // below 1 there are no windows.
    const int32_t w = model->moe_decode_window();
    if (w < 1) {
        moe_log("decode-cache: off（模型侧未开启窗口）");
        return;
    }
    decode_width = w;
    // depth() is 0 while prefetch is off, so no slots are added for it then.
    const int32_t k = window_reserve = std::max(prefetch.depth(), 0);
    const char* unified_env = std::getenv("LLAMA_MOE_PREFETCH_UNIFIED");
    // One shared window is the default; only a value starting with '0' splits it into a cache part
    // and a prefetch part.
    unified = !unified_env || unified_env[0] != '0';
    moe_log("decode-cache: %s（窗口 %d slot，K=%d）", unified ? "预读与缓存共用一个 LRU 窗口" : "预读/缓存分区", w + k, k);
    const std::vector<int32_t> widths = model->moe_layer_windows();
    std::string first_six;
    for (size_t il = 0; il < layers.size(); ++il) {
        // A layer without a width of its own takes the common one, and the prefetch slots come on
        // top: 24 + 8 gives 32.
        const int32_t win = (il < widths.size() ? widths[il] : w) + k;
        layers[il].win_slots = win;
        // Window slot ids run to win - 1, which may pass the bank: the maps cover both.
        if (layers[il].enabled && size_t(win) > layers[il].slot_expert.size()) {
            layers[il].slot_expert.resize(size_t(win), kSlotFree);
            layers[il].slot_tick.resize(size_t(win), 0);
        }
        if (il < 6) first_six += std::to_string(il) + ":" + std::to_string(win) + " ";
    }
    moe_log("decode-cache: 按层宽度 %s（前几层 %s）", env_set("LLAMA_MOE_LAYER_WINDOWS") ? "on" : "off（均匀）",
            first_six.c_str());
    const int32_t requested = max_rows_requested();
    int32_t cache = 0;
    // The narrowest enabled layer decides, because a batch has to fit in every layer it passes
    // through. In the split layout the prefetch slots do not count as cache.
    for (const layer_state& ls : layers) {
        const int32_t size = ls.win_slots - (unified ? 0 : k);
        if (ls.enabled && size >= 1) cache = cache == 0 ? size : std::min(cache, size);
    }
    if (cache == 0) cache = w;
    if (requested < 2) {
        window_rows = requested;
    } else {
        window_rows = 1;
        for (int32_t n = 2; n <= requested; ++n) {
            // In the worst case the rows share no expert, though the union cannot exceed n_expert.
            // With 64 experts, 8 used per row and a cache of 32, four rows need 32 and fit, five
            // need 40 and do not, so a request for 6 becomes 4.
            if (std::min(n_expert, n * n_expert_used) <= cache) window_rows = n;
        }
        if (window_rows != requested) {
            moe_log("decode-cache: 缓存区只有 %d 格，装不下 %d 行的最坏并集（%d），窗口适用的批宽从 %d 夹到 %d", cache,
                    requested, std::min(n_expert, requested * n_expert_used), requested, window_rows);
        }
    }
    moe_log("decode-cache: 窗口覆盖批宽 1..%d%s", window_rows,
            window_rows > 1 ? "（投机验证也走窗口）" : "（只服务单 token decode）");
    if (prefetch.enabled()) {
        prefetch.set_into_window(true);
        moe_log("decode-cache: 预读保留，改为写进目标层窗口（depth=%d）", prefetch.depth());
    }
    const int32_t n_layers = model->moe_experts_layer_count();
    const size_t total = size_t(w) * size_t(n_layers);
    moe_log("decode-cache: on cache=%d + prefetch=%d slots/layer × %d 层 = %zu slots (%.0f MiB，与 %d-slot 的 prefill "
            "共享 bank 同处一块 base)",
            w, k, n_layers, total, double(total) * double(layers[0].expert_bytes) / 1048576.0, bank);
}

// Binding is all or nothing: the first failure in any enabled layer ends the loop and turns
// windows off for the whole model.
void impl::bind_windows() {
    std::string error;
    int32_t counted = 0;
    for (size_t il = 0; il < layers.size() && error.empty(); ++il) {
        layer_state& ls = layers[il];
        if (!ls.enabled) continue;
        const int32_t n = window_width(ls);
        for (const SlotFamily& f : kSlotFamilies) {
            tensor::Tensor* t = model->layers[il].*f.window;
            try {
                bind_family(t, n, ls.dec);
            } catch (const std::exception& e) {
                error = bind_error(il, f.name, t, decode_width, e.what());
                break;
            }
        }
        if (!error.empty()) break;
        // An enabled layer that bound nothing would have no window memory to read into, so it
        // counts as a failure too.
        if (ls.dec.bindings.empty()) {
            error = "layer " + std::to_string(il) + " has no decode tensors";
            break;
        }
        finalize_family_pack(ls.dec);
        counted += 1;
    }
    if (!error.empty()) {
        moe_log("decode-cache: 绑定失败，回退到共享 bank（窗口关闭）。原因: %s", error.c_str());
        // Layers bound before the failure are cleared as well, so none keeps a window pack while
        // decode_width is 0.
        for (layer_state& ls : layers) ls.dec = pack{};
        decode_width = 0;
        // Without windows the look-ahead reads into the bank's reserved slots again.
        prefetch.set_into_window(false);
        return;
    }
    moe_log("decode-cache: %d 层绑定 decode 张量（每层 %d = cache %d + prefetch %d slot，pack %s）", counted,
            decode_width + window_reserve, decode_width, window_reserve, layers[0].dec.packed ? "ok" : "off");
}

}  // namespace lm

namespace lm {

// Works in three steps: claim a slot under the layer's mutex, read without it, then lock again to
// publish. The maps thus stay available to other threads during the slow read.
void moe_slot_runtime::impl::install_prefetch_into_window(int layer, int32_t expert) {
    if (layer < 0 || size_t(layer) >= layers.size() || decode_width < 1 || window_reserve < 1 || expert < 0) return;
    layer_state& ls = layers[size_t(layer)];
    if (!ls.enabled || expert >= n_expert) return;
    int32_t slot = -1;
    {
        const std::lock_guard lock(ls.mutex);
        if (ls.expert_slot[size_t(expert)] >= 0) return;
        const int32_t w = window_width(ls);
        // With a split window of 32 and a reserve of 8 the search covers slots 24 to 31; a shared
        // window is searched from slot 0.
        const int32_t start = unified ? 0 : std::max(w - window_reserve, 1);
        slot = claim_window_slot(ls, start, w);
    }
    if (slot < 0) return;
    try {
        read_expert_directv(ls, expert, slot, true);
    } catch (...) {
        const std::lock_guard lock(ls.mutex);
        // The claimed slot is given back before the error goes on to the caller, or it would stay
        // taken with no expert in it.
        ls.slot_expert[size_t(slot)] = kSlotFree;
        throw;
    }
    const std::lock_guard lock(ls.mutex);
    // Another thread may have installed the same expert during the read. Its copy stays and this
    // slot is freed, so an expert maps to one slot.
    if (ls.expert_slot[size_t(expert)] >= 0) {
        ls.slot_expert[size_t(slot)] = kSlotFree;
        return;
    }
    ls.slot_expert[size_t(slot)] = expert;
    ls.expert_slot[size_t(expert)] = slot;
    // The new entry gets the layer's latest tick, which marks it as the most recently used.
    ls.slot_tick[size_t(slot)] = ++ls.tick;
}

}  // namespace lm
