#include "store/calibration.h"

namespace Calibration {

namespace {

// Shorter measurements are mostly engine start-up and say little about the speed of speech.
constexpr double shortestMeasurement = 0.5;
constexpr double newWeight = 0.4;

}  // namespace

std::optional<double> secondsPerCharacter(std::optional<double> stored, const GenerationResult& result) {
    if (result.characters <= 0 || result.synthesisSeconds <= shortestMeasurement) return stored;
    const double measured = result.synthesisSeconds / double(result.characters);
    if (!stored) return measured;
    return newWeight * measured + (1 - newWeight) * *stored;
}

}  // namespace Calibration
