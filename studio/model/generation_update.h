// One progress snapshot of a running job; a plain value that may be handed between threads.
#pragma once

#include <QString>
#include <optional>

#include "model/generation_phase.h"

struct GenerationUpdate {
    qint64 completedParts = 0;
    qint64 totalParts = 0;
    GenerationPhase phase = GenerationPhase::starting;
    double fraction = 0;          // of the whole job, 0 to 1
    std::optional<double> eta{};  // seconds left; absent while no estimate exists
    QString message{};

    bool operator==(const GenerationUpdate&) const = default;
};
