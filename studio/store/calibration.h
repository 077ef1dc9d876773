// The learned synthesis time per character, which the engine bridge uses to estimate the progress of later runs.
#pragma once

#include <optional>

#include "bridge/generation_result.h"

namespace Calibration {

// The stored estimate after a successful run: unchanged when the run measured too little to tell, else the run's
// ratio, weighed against an earlier estimate when there is one.
std::optional<double> secondsPerCharacter(std::optional<double> stored, const GenerationResult& result);

}  // namespace Calibration
