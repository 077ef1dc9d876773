/*
 * Checks the arithmetic behind the progress display, without running an engine. TaskItems cuts a
 * script into speech and pause items, JobPlan gives each item a weight and an expected duration,
 * and JobProgress turns a fraction within one item into a fraction of the whole job. The expected
 * values are written as sums, so that the share of each item can be read off.
 */
#include <mutex>

#include "bridge/job_plan.h"
#include "bridge/job_progress.h"
#include "bridge/task_item.h"
#include "bridge/voice_engine.h"
#include "bridge_fixture.h"

namespace {

using namespace std::chrono_literals;

// Decodes UTF-8, which the Burmese text below depends on.
TaskItem speech(const char* text) { return {TaskItem::Speech{QString::fromUtf8(text)}}; }
TaskItem pause(double seconds) { return {TaskItem::Pause{seconds}}; }

TEST(TaskItems, SplitAtPauseTagsAndIntoChunks) {
    EXPECT_TRUE(TaskItems::fromScript(QStringLiteral(" \n\t ")).empty());
    EXPECT_EQ(TaskItems::fromScript(QStringLiteral("First one. [pause 0.5s] Second one.")),
              (std::vector<TaskItem>{speech("First one."), pause(0.5), speech("Second one.")}));
    // 300 characters, too long for one chunk.
    const QString longText = QStringLiteral("word ").repeated(60);
    const std::vector<TaskItem> chunks = TaskItems::fromScript(longText);
    ASSERT_EQ(chunks.size(), 2u);
}

// Speech is expected to take 14 seconds plus 0.8 per counted character, and a pause its own
// length: 18.8 + 2 + 14.8 = 35.6 seconds. Half of item 1 gives (6 + 2.5) / 12, about 0.71 of the
// job.
TEST(JobPlan, WeighsItemsAndExpectsTheirDuration) {
    const auto start = std::chrono::steady_clock::time_point{};
    const JobPlan plan = JobPlan::make({speech("ကြာမြင့်သော"), pause(2), speech("")}, std::nullopt, start);
    EXPECT_EQ(plan.secondsPerCharacter, VoiceEngine::defaultSecondsPerCharacter);
    EXPECT_EQ(plan.weights, (std::vector<double>{6, 5, 1})) << "Burmese counts by clusters; an empty chunk weighs 1";
    EXPECT_EQ(plan.totalWeight, 12);
    EXPECT_DOUBLE_EQ(plan.expectedTotalSeconds, (14 + 6 * 0.8) + 2 + (14 + 1 * 0.8));
    EXPECT_DOUBLE_EQ(plan.expectedSynthesisSeconds(0), 6 * 0.8);
    EXPECT_DOUBLE_EQ(plan.jobFraction(1, 0.5), (6 + 2.5) / 12);
    // Items count from 0 but labels from 1, and a job with a single item gets no label.
    EXPECT_EQ(plan.label(1), QStringLiteral(" (part 2 of 3)"));
    EXPECT_EQ(JobPlan::make({speech("One")}, std::nullopt, start).label(0), QString());
}

TEST(JobPlan, LearnedPaceIsUsedButNeverBelowAFloor) {
    const auto start = std::chrono::steady_clock::time_point{};
    EXPECT_EQ(JobPlan::make({speech("a")}, 0.01, start).secondsPerCharacter, 0.05);
    EXPECT_EQ(JobPlan::make({speech("a")}, 0.3, start).secondsPerCharacter, 0.3);
}

// The plan expects 10 seconds. After 6 there are 4 left, which is shown; after 7 there are exactly
// 3, which is not; after 60 the remainder is negative and is hidden too.
TEST(JobPlan, EtaDisappearsOnceThreeSecondsOrLessRemain) {
    const auto start = std::chrono::steady_clock::time_point{};
    const JobPlan plan = JobPlan::make({pause(10)}, std::nullopt, start);
    EXPECT_EQ(plan.eta(start + 6s), 4.0);
    EXPECT_FALSE(plan.eta(start + 7s));
    EXPECT_FALSE(plan.eta(start + 60s));
}

// Each item weighs 5, so the total is 15. The raw fractions are 0.32, 0.5, 0.37 and 0.987; the
// third is below the second and is shown as 0.5.
TEST(JobProgress, UpdatesNeverMoveBackAndEndAtLeastAtTheFinishingFraction) {
    const JobPlan plan = JobPlan::make({speech("abcde"), pause(1), speech("abcde")}, std::nullopt,
                                       std::chrono::steady_clock::now());
    std::vector<GenerationUpdate> updates;
    JobProgress progress(plan, [&](const GenerationUpdate& u) { updates.push_back(u); });
    progress.report(0, GenerationPhase::saving, 0.96);
    progress.report(1, GenerationPhase::preparing, 0.5);
    progress.report(1, GenerationPhase::preparing, 0.1);
    progress.report(2, GenerationPhase::saving, 0.96);
    progress.reportFinished();

    ASSERT_EQ(updates.size(), 5u);
    EXPECT_DOUBLE_EQ(updates[0].fraction, 0.96 * 5 / 15);
    EXPECT_DOUBLE_EQ(updates[1].fraction, 7.5 / 15);
    EXPECT_DOUBLE_EQ(updates[2].fraction, updates[1].fraction) << "held by the high-water mark";
    EXPECT_DOUBLE_EQ(updates[3].fraction, (10 + 0.96 * 5) / 15);
    EXPECT_EQ(updates[1].message, QStringLiteral("Preparing the voice (part 2 of 3)"));
    EXPECT_EQ(updates[1].completedParts, 1);
    EXPECT_EQ(updates[1].totalParts, 3);
    // About 37 seconds are expected and hardly any have passed, so an estimate is present.
    EXPECT_TRUE(updates[1].eta);
    // The last part's tick already showed more than 0.97, so the final update keeps that value.
    const GenerationUpdate finished{3, 3, GenerationPhase::saving, updates[3].fraction, std::nullopt,
                                    QStringLiteral("Saving the audio take")};
    EXPECT_EQ(updates[4], finished);
}

// A full last item would give 1.0, which is cut to 0.995 while the job runs. The finishing
// fraction of 0.97 is lower and must not pull it down.
TEST(JobProgress, RunningFractionIsCappedBelowDone) {
    const JobPlan plan = JobPlan::make({speech("a")}, std::nullopt, std::chrono::steady_clock::now());
    std::optional<GenerationUpdate> last;
    JobProgress progress(plan, [&](const GenerationUpdate& u) { last = u; });
    progress.report(0, GenerationPhase::saving, 1.0);
    EXPECT_EQ(last->fraction, 0.995);
    EXPECT_EQ(last->message, QStringLiteral("Saving the audio take"));
    progress.reportFinished();
    EXPECT_EQ(last->fraction, 0.995) << "the final update never moves back";
    EXPECT_EQ(last->completedParts, 1);
}

}  // namespace
