#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "model.h"
#include "moe_log.h"
#include "moe_runtime_env.h"
#include "moe_runtime_impl.h"
#include "runtime_error.h"
#include "slot_families.h"

namespace lm {

namespace {

using impl = moe_slot_runtime::impl;

}  // namespace

void impl::bind_family(tensor::Tensor* t, int64_t n, pack& target) const {
    if (!t) return;
    const moe_experts_entry* entry = model->moe_experts_entry(tensor::get_name(t));
    if (!entry) fail("missing experts entry for tensor '%s'", tensor::get_name(t));
    if (t->ne[2] != n || tensor::nbytes(t) != uint64_t(n) * entry->bytes_per_expert) {
        fail("invalid virtual slot tensor '%s'", tensor::get_name(t));
    }
    target.bindings.push_back({t, entry, static_cast<char*>(t->data)});
}

// Packed only when the families' slices of one expert lie back to back in one file, so that one
// span read hands every family exactly its own bytes.
void impl::finalize_family_pack(pack& p) {
    p.packed = false;
    if (p.bindings.empty()) return;
    const moe_experts_entry& first = *p.bindings.front().entry;
    if (first.expert_stride == 0) return;
    for (const binding& b : p.bindings) {
        if (b.entry->repacked_file != first.repacked_file || b.entry->expert_stride != first.expert_stride) return;
    }
    std::vector<size_t> order(p.bindings.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&p](size_t a, size_t b) {
        return p.bindings[a].entry->repacked_offset < p.bindings[b].entry->repacked_offset;
    });
    const uint64_t lo = p.bindings[order.front()].entry->repacked_offset;
    uint64_t end = lo;
    for (size_t i : order) {
        if (p.bindings[i].entry->repacked_offset != end) return;
        end += p.bindings[i].entry->bytes_per_expert;
    }
    if (end <= lo || first.expert_stride < end - lo) return;
    p.packed = true;
    p.base = lo;
    p.stride = first.expert_stride;
    p.file = first.repacked_file;
    p.order = std::move(order);
}

namespace {

bool is_view(const tensor::Tensor* t) { return t->view_src != nullptr && t->view_src != t; }

const char* on_off(bool on) { return on ? "on" : "off"; }

}  // namespace

void impl::bind_layers() {
    for (size_t il = 0; il < layers.size(); ++il) {
        layer_state& ls = layers[il];
        const LayerWeights& lw = model->layers[il];
        for (const SlotFamily& f : kSlotFamilies) bind_family(lw.*f.bank, bank, ls.bank);
        if (ls.bank.bindings.empty()) continue;
        const bool split = lw.ffn_gate_exps && lw.ffn_up_exps;
        if (!lw.ffn_down_exps || !(lw.ffn_gate_up_exps || split)) fail("incomplete MoE slot bindings for layer %zu", il);
        ls.enabled = true;
        finalize_family_pack(ls.bank);
        ls.expert_bytes = ls.bank.stride;
        ls.slot_expert.assign(size_t(bank), kSlotFree);
        ls.expert_slot.assign(size_t(n_expert), kSlotFree);
        ls.slot_tick.assign(size_t(bank), 0);
        userdata[il].layer = int32_t(il);
        n_bound += 1;
        last_layer = int32_t(il);
        for (const binding& b : ls.bank.bindings) shared = shared || is_view(b.tensor);
    }
}

void impl::check_layers() const {
    for (const layer_state& ls : layers) {
        if (!ls.enabled) continue;
        if (!ls.bank.packed) fail("MoE experts layer is not packed; preadv loading requires gate/up/down contiguous per expert");
        for (const binding& b : ls.bank.bindings) {
            if (!tensor::backend_buffer_is_host_addressable(b.tensor->buffer)) {
                fail("MoE slot tensor '%s' is not CPU-addressable; preadv loading requires host-visible slots",
                     tensor::get_name(b.tensor));
            }
        }
    }
}

void impl::log_init(uint64_t stride0) const {
    // Construction refuses a layer that is not packed, so every bound layer is.
    moe_log("init pack=%s pack_layers=%d/%d bank=%d shared=%s experts=%d io_threads=%d stride0=%zu preadv=on "
            "park_window=%s",
            n_bound > 0 ? "on" : "off", n_bound, n_bound, bank, on_off(shared), n_expert, moe_ssd_io_threads(), size_t(stride0),
            on_off(park_window_on()));
}

impl::impl(const Model& m)
    : layer_misses(m.hp.n_layer, 0), deferred(m.hp.n_layer), model(&m), n_expert(int32_t(m.hp.n_expert)),
      n_expert_used(int32_t(m.hp.n_expert_used)), bank(m.moe_slot_bank_size()),
      layers(m.hp.n_layer), userdata(m.hp.n_layer) {
    predictions.resize(m.hp.n_layer);
    bind_layers();
    uint64_t stride0 = 0;
    for (const layer_state& ls : layers) {
        if (ls.enabled && ls.expert_bytes != 0) {
            stride0 = ls.expert_bytes;
            break;
        }
    }
    if (stride0 == 0 && last_layer >= 0) stride0 = layers[size_t(last_layer)].expert_bytes;
    check_layers();
    log_init(stride0);
    prefetch.init(bank, n_expert, last_layer, [this](int layer, int expert, int slot) {
        if (slot < 0) {
            install_prefetch_into_window(layer, expert);
        } else {
            read_expert_directv(layers[size_t(layer)], expert, slot, false);
        }
    });
    resolve_windows();
    const char* split = std::getenv("LLAMA_MOE_MATMUL_SPLIT");
    matmul_split_n = split ? std::atoi(split) : 0;
    if (matmul_split_n > 0) moe_log("matmul-split: 末尾 %d 个位置的缺失专家延后读取（读与算重叠）", matmul_split_n);
    if (decode_width > 0) bind_windows();
    sweep_init();
    prewarm_init();
}

}  // namespace lm
