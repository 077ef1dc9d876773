// The per-micro-batch timing probe: with LLAMA_FW_PROBE on, one "[fw]" line on the error stream for
// every micro-batch, however its processing ends.
#pragma once

#include <cstdint>

namespace lm {

// Graph types as the probe prints them.
constexpr int32_t GRAPH_TYPE_DEFAULT = 0;

class FwProbeGuard {
public:
    FwProbeGuard(int32_t rows, int32_t graph_type);
    ~FwProbeGuard();
    FwProbeGuard(const FwProbeGuard&) = delete;
    FwProbeGuard& operator=(const FwProbeGuard&) = delete;

private:
    bool probing_;
    int64_t start_ = 0;
    int32_t rows_;
    int32_t graph_type_;
};

}  // namespace lm
