// Sends a job's progress updates to the caller's callback. Used from the job's worker thread and the ticker's
// thread at once; the high-water mark keeps the fraction from moving backwards.
#pragma once

#include <functional>

#include "bridge/high_water_mark.h"
#include "bridge/job_plan.h"
#include "model/generation_update.h"

using ProgressCallback = std::function<void(const GenerationUpdate&)>;

class JobProgress {
public:
    JobProgress(const JobPlan& plan, ProgressCallback callback) : plan_(plan), callback_(std::move(callback)) {}

    // The item is partFraction done and in phase; its caption and label make the message.
    void report(size_t item, GenerationPhase phase, double partFraction);
    // Every item done: the take is being finished.
    void reportFinished();

private:
    const JobPlan& plan_;
    const ProgressCallback callback_;
    HighWaterMark mark_;
};
