#include "fw_probe.h"

#include <cstdio>

#include "env_switch.h"
#include "tensor/tensor.h"

namespace lm {

namespace {

bool probe_on() {
    static const bool fw_probe = env_switch("LLAMA_FW_PROBE");
    return fw_probe;
}

}  // namespace

// The compute is synchronous: no scheduler is left to wait for, so LLAMA_FW_PROBE_SYNC changes
// nothing.
FwProbeGuard::FwProbeGuard(int32_t rows, int32_t graph_type, const moe_slot_runtime* runtime)
    : probing_(probe_on()), rows_(rows), graph_type_(graph_type), runtime_(runtime) {
    if (!probing_) return;
    start_ = tensor::time_us();
    if (runtime_) start_counters_ = runtime_->counters_snapshot();
}

FwProbeGuard::~FwProbeGuard() {
    if (!probing_) return;
    const double ms = double(tensor::time_us() - start_) / 1000.0;
    if (!runtime_) {
        std::fprintf(stderr, "[fw] ctx=D gtype=%d rows=%d ms=%.3f\n", graph_type_, rows_, ms);
        return;
    }
    const moe_slot_runtime::counters end = runtime_->counters_snapshot();
    const moe_slot_runtime::counters& s = start_counters_;
    std::fprintf(stderr,
                 "[fw] ctx=T gtype=%d rows=%d ms=%.3f moe=%.3f readids=%.3f install=%.3f writeids=%.3f miss=%lld "
                 "mib=%.2f uniq=%lld\n",
                 graph_type_, rows_, ms, double(end.process_ns - s.process_ns) / 1e6,
                 double(end.read_ids_ns - s.read_ids_ns) / 1e6, double(end.install_ns - s.install_ns) / 1e6,
                 double(end.write_ids_ns - s.write_ids_ns) / 1e6, static_cast<long long>(end.misses - s.misses),
                 double(end.bytes - s.bytes) / 1048576.0, static_cast<long long>(end.unique - s.unique));
}

}  // namespace lm
