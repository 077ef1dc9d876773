/*
 * Parks the Metal buffers behind the experts and brings them back on demand. Both directions walk
 * the same set of buffers from expert_buffers and look up the backend's procedure by name;
 * park_mutex serialises them and the parked flag records the state. Parking also resets the slot
 * maps, so the runtime must call ensure_unparked before it uses that memory again.
 */
#include <set>
#include <stdexcept>

#include "moe_log.h"
#include "moe_runtime_env.h"
#include "moe_runtime_impl.h"
#include "tensor/backend_device.h"

namespace lm {

namespace {

using impl = moe_slot_runtime::impl;
using BufferProc = bool (*)(tensor::Buffer*);

// The registry's procedure of that name for the buffer's device, or null.
BufferProc buffer_proc(tensor::Buffer* buffer, const char* name) {
    const tensor::BufferType* type = tensor::backend_buffer_get_type(buffer);
    const tensor::Device* device = type ? type->device : nullptr;
    tensor::Registry* reg = device ? device->reg : nullptr;
    if (!reg || !reg->get_proc_address) return nullptr;
    return reinterpret_cast<BufferProc>(reg->get_proc_address(reg, name));
}

}  // namespace

std::vector<tensor::Buffer*> impl::expert_buffers() const {
    // Many tensors can share one buffer; the set makes each buffer be parked once.
    std::set<tensor::Buffer*> buffers;
    const auto add = [&buffers](const pack& p) {
        for (const binding& b : p.bindings) {
            // A view may have no buffer of its own, in which case the memory belongs to the tensor
            // it views.
            tensor::Buffer* buffer = b.tensor->buffer ? b.tensor->buffer
                                     : b.tensor->view_src ? b.tensor->view_src->buffer
                                                          : nullptr;
            if (buffer) buffers.insert(buffer);
        }
    };
    for (const layer_state& ls : layers) {
        add(ls.bank);
        add(ls.dec);
    }
    return {buffers.begin(), buffers.end()};
}

void moe_slot_runtime::park_expert_memory() {
    if (!park_window_on()) return;
    impl& s = *impl_;
    // The prefetch worker must have finished writing before its target memory is parked, and its
    // result would name slots that are reset below.
    s.prefetch.wait_idle_and_drop();
    const std::lock_guard lock(s.park_mutex);
    if (s.parked) return;
    s.prewarm_pending = false;
    // The recorded placements would otherwise let publish_prewarm_placed announce experts whose
    // slots were parked.
    s.prewarm_placed.clear();
    int parked = 0;
    for (tensor::Buffer* buffer : s.expert_buffers()) {
        if (BufferProc park = buffer_proc(buffer, "ggml_backend_metal_buffer_park"); park && park(buffer)) ++parked;
    }
    for (impl::layer_state& ls : s.layers) {
        if (ls.enabled) impl::reset_maps(ls);
    }
    s.on_window = false;
    s.parked = true;
    moe_log("park expert memory: %d metal buffer(s)", parked);
}

void moe_slot_runtime::ensure_unparked() {
    impl& s = *impl_;
    if (!s.parked) return;
    const std::lock_guard lock(s.park_mutex);
    // Another thread may have unparked between the first, lock-free test and the lock.
    if (!s.parked) return;
    for (tensor::Buffer* buffer : s.expert_buffers()) {
        BufferProc unpark = buffer_proc(buffer, "ggml_backend_metal_buffer_unpark");
        // A backend without the procedure is passed over. On a failure parked stays true, so the
        // next call goes through the buffers again.
        if (unpark && !unpark(buffer)) throw std::runtime_error("failed to unpark MoE expert Metal buffer");
    }
    s.parked = false;
    moe_log("unparked expert memory");
}

}  // namespace lm
