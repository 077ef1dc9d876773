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

// Without a slot runtime there are no counters and no scheduler to wait for, so the line is the
// plain one and LLAMA_FW_PROBE_SYNC changes nothing.
FwProbeGuard::FwProbeGuard(int32_t rows, int32_t graph_type)
    : probing_(probe_on()), rows_(rows), graph_type_(graph_type) {
    if (probing_) start_ = tensor::time_us();
}

FwProbeGuard::~FwProbeGuard() {
    if (!probing_) return;
    const double ms = double(tensor::time_us() - start_) / 1000.0;
    std::fprintf(stderr, "[fw] ctx=D gtype=%d rows=%d ms=%.3f\n", graph_type_, rows_, ms);
}

}  // namespace lm
