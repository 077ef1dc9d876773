#include <algorithm>
#include <cmath>

#include "bridge/voice_engine.h"

namespace VoiceEngine {

// Each phase's range starts where the previous one ends; synthesis approaches 0.94 and no phase reaches 1.
double partFraction(GenerationPhase phase, double loadFraction, double inPhase, double expectedSynthesis) {
    switch (phase) {
        case GenerationPhase::starting: return 0.02 + 0.03 * std::min(inPhase / 3, 1.0);
        case GenerationPhase::loading: return 0.05 + 0.10 * loadFraction;
        case GenerationPhase::preparing: return 0.15 + 0.07 * std::min(inPhase / 6, 1.0);
        case GenerationPhase::synthesizing:
            return 0.22 + 0.72 * (1 - std::exp(-inPhase / std::max(0.6 * expectedSynthesis, 1.0)));
        case GenerationPhase::saving: return 0.96;
    }
    return 0.96;
}

}  // namespace VoiceEngine
