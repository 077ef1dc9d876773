/*
 * Lets the layers of a model share memory for their routed experts, by shrinking each expert
 * tensor to a number of slots and turning the layers' tensors into views of common bases. The
 * constructor plans the groups and their sizes, create() makes and shrinks one tensor at a time,
 * and finish() links the views and allocates, so the calls must come in that order. A base holds
 * the shared bank slots first, then one decode window per layer of its group when windows are on.
 * While the slot bank is enabled, tensors carry only shapes and strides until the very end, which
 * is what allows them to be resized and aliased.
 */
#include "expert_bank.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "env_switch.h"
#include "log_internal.h"
#include "tensor/backend.h"

namespace lm {

namespace {

using tensor::Tensor;

// Member pointers let one loop serve all families: slots is the layer's view of the shared bank,
// window its decode window.
struct Family {
    const char* name;
    Tensor* LayerWeights::*slots;
    Tensor* LayerWeights::*window;
};

// The order every step visits the families in.
const Family kFamilies[] = {
    {"ffn_gate_up_exps", &LayerWeights::ffn_gate_up_exps, &LayerWeights::ffn_gate_up_exps_dec},
    {"ffn_gate_exps", &LayerWeights::ffn_gate_exps, &LayerWeights::ffn_gate_exps_dec},
    {"ffn_up_exps", &LayerWeights::ffn_up_exps, &LayerWeights::ffn_up_exps_dec},
    {"ffn_down_exps", &LayerWeights::ffn_down_exps, &LayerWeights::ffn_down_exps_dec},
};

std::string tensor_name(const char* family, int layer) {
    return "blk." + std::to_string(layer) + "." + family + ".weight";
}

[[noreturn]] void refuse(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Longer messages are cut to fit the buffer. Since this never returns, code after a refused check
// may rely on the condition.
void refuse(const char* fmt, ...) {
    char text[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    throw std::runtime_error(text);
}

double mib(size_t bytes) { return double(bytes) / 1048576.0; }

// Read once per process: a switch that sends routed experts back to the ordinary placement.
bool own_alloc_disabled() {
    static const bool disabled = env_switch("LLAMA_MOE_NO_OWN_ALLOC");
    return disabled;
}

}  // namespace

ExpertBank::ExpertBank(Model& model, TensorLoader& loader) : model_(model), loader_(loader) {
    bank_ = model.moe_slot_bank_size();
    window_ = model.moe_decode_window();
    prefetch_ = model.moe_prefetch_slots();
    windows_ = model.moe_layer_windows();
    windows_on_ = window_ > 0 && !windows_.empty();
    // The expert size is part of the key because slots of different byte sizes cannot share one
    // base. Layers are added in ascending order, so the front of each list is the lowest layer,
    // which becomes the base.
    std::map<std::pair<size_t, uint64_t>, std::vector<int>> groups;
    for (int il = 0; il < int(model.hp.n_layer); ++il) {
        for (size_t f = 0; f < std::size(kFamilies); ++f) {
            const moe_experts_entry* e = model.moe_experts_entry(tensor_name(kFamilies[f].name, il).c_str());
            if (e) groups[{f, e->bytes_per_expert}].push_back(il);
        }
    }
    // With a bank of 64, a prefetch of 4 and layer windows of 8 and 12, the base needs 64 + 12 +
    // 16 = 92 slots. The total is stored under the first layer's name only; the other layers get
    // bank_ slots in create().
    for (auto& [key, layers] : groups) {
        int64_t total = bank_;
        for (int il : layers) total += windows_on_ ? window_width(il) : 0;
        slots_[tensor_name(kFamilies[key.first].name, layers.front())] = total;
        groups_.push_back({key.first, key.second, std::move(layers)});
    }
}

// A layer past the end of the list has width 0, which window() refuses if a window is asked for.
int32_t ExpertBank::window_width(int layer) const {
    return layer >= 0 && size_t(layer) < windows_.size() ? prefetch_ + windows_[size_t(layer)] : 0;
}

// Null when the layer has no device or its device has no alloc-only buffer type; callers choose
// what to do then.
tensor::BufferType* ExpertBank::own_alloc_type(int layer) const {
    tensor::Device* dev = model_.layer_devices[size_t(layer)];
    const auto it = dev ? model_.alloc_only_bufts.find(dev) : model_.alloc_only_bufts.end();
    return it == model_.alloc_only_bufts.end() ? nullptr : it->second;
}

// Returns null when the file lacks the tensor, which lets create() turn to the manifest; a failed
// lookup or load throws.
Tensor* ExpertBank::from_file(const std::string& name, int layer, std::initializer_list<int64_t> ne) {
    Tensor* t = nullptr;
    std::string error;
    if (!loader_.find(name, Kind::MATRIX, ne, false, t, error)) throw std::runtime_error(error);
    if (!t) return nullptr;
    tensor::BufferType* own = own_alloc_disabled() ? nullptr : own_alloc_type(layer);
    // With the slot bank on, no data is loaded here. Only the buffer type is noted, for
    // place_bases() to use once the final size is known.
    if (model_.moe_slot_bank_enabled()) {
        home_[t] = own ? own : tensor::backend_cpu_buffer_type();
        return t;
    }
    const bool loaded = own ? loader_.bring_in_own(t, own, error) : loader_.bring_in(t, error);
    if (!loaded) throw std::runtime_error(error);
    return t;
}

// Makes a tensor of the manifest's type when the file has none. Unlike from_file(), it has no CPU
// memory to fall back on.
Tensor* ExpertBank::synthesize(const std::string& name, int layer, std::initializer_list<int64_t> ne,
                               tensor::Type type) {
    tensor::BufferType* buft = own_alloc_type(layer);
    if (!buft) {
        refuse("%s: backend has no alloc-only buft, cannot synthesize stripped expert tensor '%s'",
               "create_expert_tensor_from_manifest", name.c_str());
    }
    const int64_t* e = ne.begin();
    Tensor* t = tensor::set_name(tensor::new_tensor_3d(model_.experts_ctx, type, e[0], e[1], e[2]), name);
    loader_.count_synthesized();
    home_[t] = buft;
    return t;
}

Tensor* ExpertBank::create(const std::string& family, int layer, std::initializer_list<int64_t> ne, bool optional) {
    const std::string name = tensor_name(family.c_str(), layer);
    Tensor* t = from_file(name, layer, ne);
    const moe_experts_entry* entry = model_.moe_experts_entry(name.c_str());
    if (!t && entry) t = synthesize(name, layer, ne, entry->quant_type);
    if (!t) {
        if (!optional) refuse("routed tensor '%s' is in neither the GGUF nor the MoE experts", name.c_str());
        return nullptr;
    }
    // Without a slot bank the tensor keeps one entry per expert and is used as it is.
    if (!model_.moe_slot_bank_enabled()) return t;
    if (!entry) refuse("MoE experts is missing routed tensor '%s'", name.c_str());
    const int64_t n_expert = ne.begin()[2];
    // The tensor and the manifest must agree on the full size before shrinking, or slot offsets
    // would not match the experts read into them.
    const size_t expected = size_t(n_expert) * entry->bytes_per_expert;
    if (tensor::nbytes(t) != expected) {
        refuse("expert tensor '%s' byte size mismatch: tensor=%zu experts=%zu", name.c_str(), tensor::nbytes(t),
               expected);
    }
    // Only the first layer of a group has a recorded count, which includes the windows; the others
    // take the plain bank size.
    const auto recorded = slots_.find(name);
    virtualize(t, n_expert, recorded == slots_.end() ? bank_ : recorded->second, entry->quant_type,
               entry->bytes_per_expert);
    return t;
}

// Shrinks the last extent from experts to slots in place. It must run before the tensor has
// memory, since only the description changes.
void ExpertBank::virtualize(Tensor* t, int64_t n_expert, int64_t slots, tensor::Type type, uint64_t bytes_per_expert) {
    if (!t) return;
    if (t->data || t->buffer) refuse("cannot virtualize an allocated expert tensor");
    const char* name = t->name.c_str();
    if (t->type != type) {
        refuse("expert tensor '%s' type %s does not match experts type %s", name, tensor::type_name(t->type),
               tensor::type_name(type));
    }
    if (slots < 1 || t->ne[2] != n_expert) refuse("invalid slot geometry for expert tensor '%s'", name);
    if (tensor::nbytes(t) != size_t(n_expert) * bytes_per_expert) {
        refuse("expert byte stride mismatch for tensor '%s'", name);
    }
    // The stride nb[2] stays one expert, so slot i still starts at i times bytes_per_expert. Going
    // from 64 experts of 1000 bytes to 16 slots takes nb[3] from 64000 to 16000.
    t->ne[2] = slots;
    t->nb[3] = size_t(slots) * t->nb[2];
    if (tensor::nbytes(t) != size_t(slots) * bytes_per_expert) refuse("virtual expert tensor '%s' has unexpected size", name);
    LM_LOG_INFO("%s: virtualized %s from %lld experts to %lld slots (%.2f MiB)", "virtualize_expert_tensor", name,
                (long long)n_expert, (long long)slots, mib(tensor::nbytes(t)));
}

// Makes t a view of the base's first slots. Rows and columns must match, while the base may have
// more slots, as it also holds the windows.
void ExpertBank::alias(Tensor* t, Tensor* base) {
    if (!t || !base) refuse("cannot alias a null expert slot tensor");
    if (t == base) return;
    if (t->data || t->buffer || base->data || base->buffer) {
        refuse("cannot alias already-allocated expert tensor '%s'", t->name.c_str());
    }
    if (t->view_src) refuse("expert tensor '%s' is already a view", t->name.c_str());
    if (t->ne[0] != base->ne[0] || t->ne[1] != base->ne[1] || base->ne[2] < t->ne[2]) {
        refuse("cannot alias expert tensor '%s' onto '%s': shape %lldx%lldx%lld vs %lldx%lldx%lld", t->name.c_str(),
               base->name.c_str(), (long long)t->ne[0], (long long)t->ne[1], (long long)t->ne[2],
               (long long)base->ne[0], (long long)base->ne[1], (long long)base->ne[2]);
    }
    if (tensor::nbytes(base) < tensor::nbytes(t)) {
        refuse("cannot alias expert tensor '%s' (%.2f MiB) onto smaller base '%s' (%.2f MiB)", t->name.c_str(),
               mib(tensor::nbytes(t)), base->name.c_str(), mib(tensor::nbytes(base)));
    }
    t->view_src = base;
    t->view_offs = 0;
    views_.push_back(t);
}

// Makes a new tensor over slots [first, first + count) of base. Slots 64 to 75 of a 92-slot base
// start at 64 times bytes_per_slot.
Tensor* ExpertBank::window(const std::string& name, Tensor* base, int64_t first, int64_t count,
                           uint64_t bytes_per_slot) {
    if (!base || !model_.experts_ctx) refuse("cannot create an expert window without a base / context");
    if (first < 0 || count <= 0 || bytes_per_slot == 0) refuse("invalid expert window range");
    if (tensor::nbytes(base) < bytes_per_slot * uint64_t(first + count)) {
        refuse("expert window '%s' [%lld, %lld) exceeds base '%s' (%zu bytes)", name.c_str(), (long long)first,
               (long long)(first + count), base->name.c_str(), tensor::nbytes(base));
    }
    Tensor* t = tensor::new_tensor_3d(model_.experts_ctx, base->type, base->ne[0], base->ne[1], count);
    // Row and slot strides come from the base, so a slot has the same layout through either
    // tensor; only the total follows count.
    t->nb[1] = base->nb[1];
    t->nb[2] = base->nb[2];
    t->nb[3] = size_t(count) * t->nb[2];
    t->view_src = base;
    t->view_offs = size_t(bytes_per_slot * uint64_t(first));
    views_.push_back(t);
    return tensor::set_name(t, name);
}

void ExpertBank::finish() {
    if (!model_.moe_slot_bank_enabled()) return;
    int groups = 0, placed = 0;
    size_t resident = 0;
    std::vector<Tensor*> bases;
    for (const Group& g : groups_) {
        const Family& family = kFamilies[g.family];
        // Null when an optional tensor was not created for the first layer; the group is then
        // skipped.
        Tensor* base = model_.layers[size_t(g.layers.front())].*family.slots;
        if (!base) continue;
        // The entry is looked up by the tensor's original name, so this must come before the base
        // is renamed below.
        const moe_experts_entry* entry = model_.moe_experts_entry(base->name.c_str());
        if (!entry || entry->bytes_per_expert == 0) refuse("MoE base '%s' has no usable experts entry", base->name.c_str());
        if (entry->bytes_per_expert != g.bytes_per_expert) {
            refuse("MoE group for '%s' has inconsistent expert bytes", base->name.c_str());
        }
        for (size_t i = 1; i < g.layers.size(); ++i) {
            if (Tensor* t = model_.layers[size_t(g.layers[i])].*family.slots) alias(t, base);
        }
        resident += tensor::nbytes(base);
        ++groups;
        bases.push_back(base);
        // Windows start right after the shared slots. With a bank of 64 and widths 12 and 16, the
        // layers get [64, 76) and [76, 92).
        int64_t first = bank_;
        for (int il : g.layers) {
            LayerWeights& l = model_.layers[size_t(il)];
            // The first layer's tensor is the base itself and also covers the windows. It is
            // renamed, and the layer gets a view of just the bank slots under the old name, like
            // the other layers of its group.
            if (il == g.layers.front()) {
                const std::string name = base->name;
                tensor::set_name(base, name + ".base");
                l.*family.slots = window(name, base, 0, bank_, g.bytes_per_expert);
            }
            if (windows_on_ && l.*family.slots) {
                l.*family.window = window((l.*family.slots)->name + ".dec", base, first, window_width(il),
                                          g.bytes_per_expert);
            }
            // Advances even for a layer without a tensor, since the constructor reserved room for
            // it.
            first += window_width(il);
            ++placed;
        }
    }
    char suffix[128];
    if (windows_on_) {
        std::snprintf(suffix, sizeof suffix, ", %d decode windows (c=%d, 按层宽度 %s)", placed, window_,
                      std::getenv("LLAMA_MOE_LAYER_WINDOWS") ? "on" : "off");
    } else {
        std::snprintf(suffix, sizeof suffix, " (no decode windows)");
    }
    LM_LOG_INFO("%s: MoE bank %d groups (family x quant), %.2f MiB resident; %d prefill windows%s", "load_arch_tensors",
                groups, mib(resident), placed, suffix);
    // Comes last because every view must already be recorded to receive its address.
    place_bases(bases);
}

// Bank slots are filled by reads, never by the file: fresh zeroed memory outside the mapping, of a
// usage for which no derived forms are kept.
void ExpertBank::place_bases(const std::vector<Tensor*>& bases) {
    for (Tensor* base : bases) {
        tensor::Buffer* buffer = model_.own_buffer(home_[base], tensor::nbytes(base));
        if (!buffer) refuse("cannot allocate %zu bytes for expert bank '%s'", tensor::nbytes(base), base->name.c_str());
        base->data = tensor::backend_buffer_get_base(buffer);
        base->buffer = buffer;
    }
    // Views copy their address and buffer from their base, so the bases are allocated first. One
    // pass is enough, as each view points directly at a base and not at another view.
    for (Tensor* t : views_) {
        t->data = static_cast<uint8_t*>(t->view_src->data) + t->view_offs;
        t->buffer = t->view_src->buffer;
    }
}

}  // namespace lm
