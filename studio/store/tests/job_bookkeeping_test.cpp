/*
 * Checks how a finished run changes the estimate of seconds per character, and which jobs are
 * dropped when the list is pruned. Both functions are called on plain values, with no store,
 * engine or event loop.
 */
#include <gtest/gtest.h>

#include "store/calibration.h"
#include "store/job_list.h"

namespace {

TEST(CalibrationTest, OnlyARunThatMeasuredEnoughMovesTheEstimate) {
    struct Case {
        const char* name;
        std::optional<double> stored;
        double synthesisSeconds;
        qint64 characters;
        std::optional<double> expected;
    };
    // 10 s for 20 characters is 0.5 s per character. With 1.0 stored the result is 0.8, which is
    // 0.6 × 1.0 + 0.4 × 0.5. A run of exactly 0.5 s is still too short to count.
    const Case cases[] = {
        {"first measurement", std::nullopt, 10, 20, 0.5},
        {"weighed against the old value", 1.0, 10, 20, 0.8},
        {"no characters measured", 1.0, 10, 0, 1.0},
        {"half a second or less", 1.0, 0.5, 20, 1.0},
        {"nothing yet, nothing measured", std::nullopt, 0.5, 20, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GenerationResult result;
        result.synthesisSeconds = c.synthesisSeconds;
        result.characters = c.characters;
        const std::optional<double> estimate = Calibration::secondsPerCharacter(c.stored, result);
        ASSERT_EQ(estimate.has_value(), c.expected.has_value());
        EXPECT_DOUBLE_EQ(estimate.value_or(0), c.expected.value_or(0));
    }
}

TEST(JobListTest, PruningDropsTheOldestFinishedJobsAndKeepsActiveOnesInPlace) {
    std::vector<VoiceJob> jobs;
    for (JobStatus s : {JobStatus::failed, JobStatus::queued, JobStatus::completed, JobStatus::running,
                        JobStatus::interrupted, JobStatus::cancelled}) {
        jobs.push_back(VoiceJob{.status = s});
    }
    EXPECT_EQ(JobList::withoutOldestFinished(jobs, 4), jobs);
    // The limit counts finished jobs only. Four of the six are finished, so a limit of 4 drops
    // nothing, while 2 drops indexes 0 and 2 and leaves both active jobs where they were.
    EXPECT_EQ(JobList::withoutOldestFinished(jobs, 2), (std::vector<VoiceJob>{jobs[1], jobs[3], jobs[4], jobs[5]}));
}

}  // namespace
