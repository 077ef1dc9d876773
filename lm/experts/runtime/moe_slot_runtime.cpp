/*
 * Forwards the runtime's small queries and settings to the implementation object that holds its
 * state, and copies the running tallies into a plain struct. Construction also links each callback
 * record in that object back to its runtime.
 */
#include "moe_slot_runtime.h"

#include "model.h"
#include "moe_runtime_impl.h"

namespace lm {

moe_slot_runtime::moe_slot_runtime(const Model& model) : impl_(std::make_unique<impl>(model)) {
    // These records keep a raw pointer to this object, so it must stay at this address while they
    // are in use.
    for (impl::map_userdata& u : impl_->userdata) u.runtime = this;
}

moe_slot_runtime::~moe_slot_runtime() = default;

bool moe_slot_runtime::uses_layer(int il) const {
    // The sign test comes first because a negative il cast to size_t would become a huge index.
    return il >= 0 && size_t(il) < impl_->layers.size() && impl_->layers[size_t(il)].enabled;
}

bool moe_slot_runtime::lookahead_prefetch_enabled() const { return impl_->prefetch.enabled(); }
int moe_slot_runtime::lookahead_prefetch_depth() const { return impl_->prefetch.depth(); }
void moe_slot_runtime::set_lookahead_prefetch_depth(int depth) { impl_->prefetch.set_depth(depth); }
void moe_slot_runtime::set_lookahead_pred(tensor::Tensor* pred) { impl_->lookahead_pred = pred; }

int moe_slot_runtime::matmul_split() const { return impl_->matmul_split_n; }
int moe_slot_runtime::decode_window() const { return impl_->decode_width; }
int moe_slot_runtime::window_max_rows() const { return impl_->window_rows; }

moe_slot_runtime::counters moe_slot_runtime::counters_snapshot() const {
    const impl& s = *impl_;
    // Values are matched by position, so this order must follow the struct's fields; reads fills
    // misses. Each load is separate, so the set is not one atomic snapshot.
    return {int64_t(s.process_ns.load()), int64_t(s.read_ids_ns.load()), int64_t(s.install_ns.load()),
            int64_t(s.write_ids_ns.load()), int64_t(s.reads.load()), int64_t(s.read_bytes.load()),
            int64_t(s.unique_experts.load())};
}

void moe_slot_runtime::add_process_ns(int64_t ns) { impl_->process_ns += uint64_t(ns); }

}  // namespace lm
