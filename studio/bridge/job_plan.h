// The expectations of one job, computed once before its first item: how much each item weighs in the job's
// progress and how long the job should take.
#pragma once

#include <QString>
#include <chrono>
#include <optional>
#include <vector>

#include "bridge/task_item.h"

struct JobPlan {
    using TimePoint = std::chrono::steady_clock::time_point;

    double secondsPerCharacter = 0;
    std::vector<qint64> characters;  // per item: the chunk's characters (at least 1), 0 for a pause
    std::vector<double> weights;     // per item: the characters, or 5 for a pause
    double totalWeight = 0;
    double expectedTotalSeconds = 0;
    TimePoint start;

    // learnedSecondsPerCharacter: the studio's own figure, when it has one.
    static JobPlan make(const std::vector<TaskItem>& items, std::optional<double> learnedSecondsPerCharacter,
                        TimePoint start);

    double expectedSynthesisSeconds(size_t item) const;
    // " (part 2 of 3)"; empty for a job of one item.
    QString label(size_t item) const;
    // The job's fraction at partFraction of the item, not yet capped or raised.
    double jobFraction(size_t item, double partFraction) const;
    // Seconds left, while more than 3 remain.
    std::optional<double> eta(TimePoint now) const;
};
