/*
 * Translates phases to captions and back; the reverse search runs over allCases, so a phase left
 * out there has a caption but cannot be found by it.
 */
#include "model/generation_phase.h"

namespace GenerationPhaseInfo {

// The caption is also the lookup key, so rewording it changes what fromRawValue accepts.
QString rawValue(GenerationPhase p) {
    switch (p) {
        case GenerationPhase::starting: return QStringLiteral("Starting the voice engine");
        case GenerationPhase::loading: return QStringLiteral("Loading the voice model");
        case GenerationPhase::preparing: return QStringLiteral("Preparing the voice");
        case GenerationPhase::synthesizing: return QStringLiteral("Speaking your script");
        case GenerationPhase::saving: return QStringLiteral("Saving the audio take");
    }
    return {};
}

std::optional<GenerationPhase> fromRawValue(const QString& caption) {
    for (GenerationPhase p : allCases) {
        if (rawValue(p) == caption) return p;
    }
    return std::nullopt;
}

}  // namespace GenerationPhaseInfo
