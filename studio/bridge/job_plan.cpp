/*
 * Lays a job out as parallel lists of characters and weights, indexed by item, which make() fills
 * and the other methods read. Weights drive the progress fraction; expected seconds drive the
 * remaining time separately.
 */
#include "bridge/job_plan.h"

#include <algorithm>
#include <numeric>

#include "bridge/voice_engine.h"
#include "model/text_util.h"

namespace {

constexpr double pauseWeight = 5;
constexpr double slowestLearnedPace = 0.05;  // seconds per character: faster figures are not believed

}  // namespace

JobPlan JobPlan::make(const std::vector<TaskItem>& items, std::optional<double> learnedSecondsPerCharacter,
                      TimePoint start) {
    JobPlan plan;
    // A learned pace of 0.01 is raised to 0.05; the default applies only when nothing was learned.
    plan.secondsPerCharacter = learnedSecondsPerCharacter ? std::max(*learnedSecondsPerCharacter, slowestLearnedPace)
                                                          : VoiceEngine::defaultSecondsPerCharacter;
    plan.start = start;
    for (const TaskItem& item : items) {
        if (const auto* pause = std::get_if<TaskItem::Pause>(&item.kind)) {
            plan.characters.push_back(0);
            // A pause weighs as much as five characters whatever its length, yet adds its real
            // seconds to the expected time.
            plan.weights.push_back(pauseWeight);
            plan.expectedTotalSeconds += pause->seconds;
            continue;
        }
        // At least 1, so a speech item without characters still has weight.
        const qint64 count = std::max<qint64>(TextUtil::characterCount(std::get<TaskItem::Speech>(item.kind).text), 1);
        plan.characters.push_back(count);
        plan.weights.push_back(double(count));
        plan.expectedTotalSeconds += VoiceEngine::overheadSeconds + double(count) * plan.secondsPerCharacter;
    }
    plan.totalWeight = std::accumulate(plan.weights.begin(), plan.weights.end(), 0.0);
    return plan;
}

double JobPlan::expectedSynthesisSeconds(size_t item) const {
    return double(characters.at(item)) * secondsPerCharacter;
}

QString JobPlan::label(size_t item) const {
    if (weights.size() < 2) return {};
    return QStringLiteral(" (part %1 of %2)").arg(item + 1).arg(weights.size());
}

double JobPlan::jobFraction(size_t item, double partFraction) const {
    // With weights 100, 5 and 95, item 2 half done gives (105 + 47.5) / 200 = 0.7625.
    const double prefix = std::accumulate(weights.begin(), weights.begin() + qsizetype(item), 0.0);
    return (prefix + partFraction * weights.at(item)) / totalWeight;
}

std::optional<double> JobPlan::eta(TimePoint now) const {
    const double remaining = expectedTotalSeconds - std::chrono::duration<double>(now - start).count();
    // With 60 seconds expected, nothing is returned from second 57 on, nor after an overrun.
    return remaining > 3 ? std::optional(remaining) : std::nullopt;
}
