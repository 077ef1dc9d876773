/*
 * Writes an optional text trace of the experts used per layer, beside those predicted for it.
 * sweep_init opens the file and sizes the prediction lists; sweep_record then picks the line
 * format, and does nothing while no file is open.
 */
#include <algorithm>
#include <cstdlib>

#include "moe_log.h"
#include "moe_runtime_impl.h"

namespace lm {

namespace {

void write_list(FILE* f, const std::vector<int32_t>& ids) {
    for (size_t i = 0; i < ids.size(); ++i) std::fprintf(f, "%s%d", i ? "," : "", ids[i]);
}

}  // namespace

void moe_slot_runtime::impl::sweep_init() {
    const char* path = std::getenv("LLAMA_MOE_SWEEP");
    if (!path || !*path) return;
    sweep_file = std::fopen(path, "w");
    if (!sweep_file) {
        moe_log("sweep: 无法打开 %s", path);
        return;
    }
    // One list per layer must exist before recording, because sweep_record indexes it by layer
    // unchecked.
    sweep_pred.assign(layers.size(), {});
    std::fputs("# layer real_experts | predicted_experts(desc)\n", sweep_file);
    moe_log("sweep: 记录到 %s（每 decode 步每层一行）", path);
}

void moe_slot_runtime::impl::sweep_write(int il, const std::vector<int32_t>& used,
                                         const std::vector<int32_t>& predicted) {
    std::fprintf(sweep_file, "L%d E:", il);
    write_list(sweep_file, used);
    std::fputs(" P:", sweep_file);
    write_list(sweep_file, predicted);
    std::fputc('\n', sweep_file);
}

void moe_slot_runtime::impl::sweep_record(int il, int32_t rows, int32_t k, const std::vector<int32_t>& ids) {
    if (!sweep_file) return;
    // A single row is sorted in a copy, leaving the caller's ids in their order.
    if (rows == 1) {
        std::vector<int32_t> used(ids);
        std::sort(used.begin(), used.end());
        sweep_write(il, used, sweep_pred[size_t(il)]);
        return;
    }
    std::fprintf(sweep_file, "P%d E:", il);
    // Only the last row is kept: with 3 rows and k = 2, elements 4 and 5 of 6.
    write_list(sweep_file, {ids.end() - k, ids.end()});
    std::fputc('\n', sweep_file);
}

}  // namespace lm
