/*
 * Runs three jobs through the engine one after the other and judges their results, progress and
 * leftovers. The first take feeds the second job: it is made into a reference recording inside the
 * library, so the first must succeed before the second can start. The third job is cancelled from
 * its own progress callback. The first two syntheses run outside the checks, so an exception from
 * either leaves run() at once and the later checks do not take place.
 */
#include "app/real_generation_checks.h"

#include <QFile>
#include <filesystem>

#include "app/update_log.h"
#include "audio/audio_files.h"
#include "bridge/cancellation_error.h"
#include "bridge/voice_engine.h"
#include "model/json_codec.h"

namespace {

// The project and segment shared by the three jobs; only name, text and reference differ between
// them.
struct Portable {
    QUuid projectID;
    QUuid segmentID;

    // Without a reference the job's field stays empty, which is how the plain and the cancelled
    // job are made.
    VoiceJob job(const char* segmentName, const char* text, std::optional<QString> reference = {}) const {
        return VoiceJob{.projectID = projectID,
                        .segmentID = segmentID,
                        .projectName = QStringLiteral("Portable test"),
                        .segmentName = QString::fromUtf8(segmentName),
                        .text = QString::fromUtf8(text),
                        .reference = std::move(reference),
                        .quality = Quality::quick};
    }
};

// Compares each update with the one before it and allows a drop of up to about 0.0001 for
// rounding: 0.5 then 0.49995 passes, 0.5 then 0.4998 fails. An empty list passes here;
// showsEngineStages is what rejects it.
bool neverMovesBackwards(const std::vector<GenerationUpdate>& updates) {
    for (size_t i = 1; i < updates.size(); ++i) {
        if (updates[i].fraction + 0.0001 < updates[i - 1].fraction) return false;
    }
    return true;
}

// Both stages must occur somewhere, in whichever order, and the last update must be past the half.
// The test for an empty list comes first because back() needs an element.
bool showsEngineStages(const std::vector<GenerationUpdate>& updates) {
    const auto seen = [&](GenerationPhase phase) {
        return std::any_of(updates.begin(), updates.end(), [&](const GenerationUpdate& u) { return u.phase == phase; });
    };
    return !updates.empty() && seen(GenerationPhase::loading) && seen(GenerationPhase::synthesizing) &&
           updates.back().fraction > 0.5;
}

// Throws std::filesystem::filesystem_error when the folder cannot be listed.
bool holdsNoPartFiles(const QString& folder) {
    // Looks at the folder's direct entries only, by the start of their names; other files may
    // remain.
    for (const auto& entry : std::filesystem::directory_iterator(QFile::encodeName(folder).toStdString())) {
        if (entry.path().filename().string().starts_with("part-")) return false;
    }
    return true;
}

}  // namespace

void RealGenerationChecks::run(const LocalLibrary& library, const EngineAssets& assets, const QUuid& projectID,
                               const QUuid& segmentID, CheckList& list) {
    const Portable portable{projectID, segmentID};
    const auto print = [&](const GenerationUpdate& update) { list.print(update.message); };

    // Kept as a named job because its id is needed again below to find its folder under Jobs/.
    const VoiceJob plain =
        portable.job("Portable speech", "Welcome to Fennimar. This is a private local voice studio.");
    UpdateLog log;
    JobControl plainControl;
    const GenerationResult result =
        VoiceEngine::generate(plain, library, assets, plainControl, std::nullopt, [&](const GenerationUpdate& u) {
            log.add(u);
            print(u);
        });
    list.check([&] { return result.duration > 1.0; },
               QStringLiteral("real synthesis from bundled models, no API or external executable"));
    // Taken after generate() has returned, so both progress checks judge the same complete list.
    const std::vector<GenerationUpdate> updates = log.values();
    list.check([&] { return neverMovesBackwards(updates); }, QStringLiteral("live progress never moves backwards"));
    list.check([&] { return showsEngineStages(updates); }, QStringLiteral("live progress reports real engine stages"));
    list.check(
        [&] {
            // The synthesis time is a part of the total, so it may equal the total but not exceed
            // it; the 0.5 s floor rejects a time that was never filled in.
            return result.synthesisSeconds > 0.5 && result.characters > 0 &&
                   result.synthesisSeconds <= result.totalSeconds;
        },
        QStringLiteral("synthesis timing is measured for estimates"));
    list.check([&] { return holdsNoPartFiles(library.url(QStringLiteral("Jobs/") + JsonForm::uuidString(plain.id))); },
               QStringLiteral("intermediate part files are removed after the take is saved"));

    // Relative to the library, as the job carries it; library.url() turns it into the full path
    // for writing the file.
    const QString reference = QStringLiteral("Voices/synthetic-reference.wav");
    // Must come before the second job, which names this file as its reference.
    AudioFiles::reference(library.url(result.path), library.url(reference));
    JobControl referenceControl;
    const GenerationResult conditioned = VoiceEngine::generate(
        portable.job("Synthetic reference test", "This is a local reference voice test.", reference), library, assets,
        referenceControl, std::nullopt, print);
    list.check([&] { return conditioned.duration > 0.5; },
               QStringLiteral("real reference-conditioned synthesis with synthetic test voice"));

    // Cancelled once the engine reports a stage of its own, so the cancel always meets a running engine process
    // however fast the machine; a timer could fire after the engine had already finished.
    JobControl cancelControl;
    // The starting phase is let through without a cancel; every later update asks again, until the
    // generation stops.
    const auto cancelOnceRunning = [&](const GenerationUpdate& u) {
        if (u.phase != GenerationPhase::starting) cancelControl.cancel();
    };
    list.check(
        [&] {
            // Only CancellationError passes: a synthesis that runs to its end returns false, and
            // an error of another type is not caught here.
            try {
                VoiceEngine::generate(portable.job("Cancellation", "A cancellable voice test."), library, assets,
                                      cancelControl, std::nullopt, cancelOnceRunning);
            } catch (const CancellationError&) {
                return true;
            }
            return false;
        },
        QStringLiteral("actual engine child process cancellation"));
}
