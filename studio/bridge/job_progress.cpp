#include "bridge/job_progress.h"

#include <algorithm>

namespace {

constexpr double highestRunningFraction = 0.995;  // the running job never shows as done
constexpr double finishingFraction = 0.97;

}  // namespace

void JobProgress::report(size_t item, GenerationPhase phase, double partFraction) {
    const double fraction = mark_.raise(std::min(plan_.jobFraction(item, partFraction), highestRunningFraction));
    const auto now = std::chrono::steady_clock::now();
    if (!callback_) return;
    callback_({qint64(item), qint64(plan_.weights.size()), phase, fraction, plan_.eta(now),
               GenerationPhaseInfo::rawValue(phase) + plan_.label(item)});
}

void JobProgress::reportFinished() {
    if (!callback_) return;
    const qint64 total = qint64(plan_.weights.size());
    // A late tick may already have shown more than 0.97; the final update never moves back.
    callback_({total, total, GenerationPhase::saving, mark_.raise(finishingFraction), std::nullopt,
               GenerationPhaseInfo::rawValue(GenerationPhase::saving)});
}
