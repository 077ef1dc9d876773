// Runs tonewright for one job: every chunk of the script, silences for the pause tags, then the joined, tuned and
// mastered take.
#pragma once

#include <optional>

#include "bridge/engine_assets.h"
#include "bridge/generation_result.h"
#include "bridge/job_control.h"
#include "bridge/job_progress.h"
#include "model/generation_phase.h"
#include "model/local_library.h"
#include "model/voice_job.h"

namespace VoiceEngine {

inline constexpr double overheadSeconds = 14;  // engine start and model loading, per spoken part
inline constexpr double defaultSecondsPerCharacter = 0.8;

// The share of one part that is done, from the phase its engine reports and the seconds spent in that phase.
double partFraction(GenerationPhase phase, double loadFraction, double inPhase, double expectedSynthesis);

// Blocks until the take is in Jobs/<job id>/take.wav. Throws CancellationError, VoiceError, std::system_error from
// files and processes, and the audio steps' own errors. progress is called from this thread and a ticker thread.
GenerationResult generate(const VoiceJob& job, const LocalLibrary& library, const EngineAssets& assets,
                          JobControl& control, std::optional<double> secondsPerCharacter,
                          const ProgressCallback& progress, double partTimeoutSeconds = JobControl::defaultTimeout);

}  // namespace VoiceEngine
