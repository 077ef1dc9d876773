#include <QCoreApplication>
#include <algorithm>

#include "bridge/voice_engine.h"
#include "model/script_chunks.h"
#include "store/failure.h"
#include "store/job_list.h"
#include "store/studio_store.h"

namespace {

QString startingCaption() { return GenerationPhaseInfo::rawValue(GenerationPhase::starting); }

// What the progress views show before the engine reports anything.
GenerationUpdate firstUpdate(const VoiceJob& job) {
    const qint64 chunks = qint64(ScriptChunks::split(job.text).size());
    return GenerationUpdate{
        0, std::max<qint64>(chunks, 1), GenerationPhase::starting, 0.02, std::nullopt, startingCaption()};
}

// On the worker: the take, or the description of the error the run ended with.
std::variant<GenerationResult, QString> run(const VoiceJob& job, const LocalLibrary& library,
                                            const EngineAssets& assets, JobControl& control,
                                            std::optional<double> secondsPerCharacter,
                                            const ProgressCallback& progress) {
    GenerationResult result;
    const auto failure = failureOf(
        [&] { result = VoiceEngine::generate(job, library, assets, control, secondsPerCharacter, progress); });
    if (failure) return *failure;
    return result;
}

// On the main thread. The job's record and the file change only when its part counts do, not at the ticker's rate.
void showProgress(StudioStore& store, const QUuid& id, const GenerationUpdate& update) {
    const VoiceJob* job = JobList::find(store.workspace().jobs, id);
    if (!job || job->status != JobStatus::running) return;
    store.live().setUpdate(update);
    if (job->completedParts == update.completedParts && job->totalParts == update.totalParts) return;
    JobList::edit(store, id, [&](VoiceJob& j) {
        j.completedParts = update.completedParts;
        j.totalParts = update.totalParts;
        j.message = update.message;
    });
    store.save(true);
}

}  // namespace

void StudioStore::startNext() {
    const auto& jobs = workspace_.jobs;
    const auto next =
        std::find_if(jobs.begin(), jobs.end(), [](const VoiceJob& j) { return j.status == JobStatus::queued; });
    if (activeID_ || next == jobs.end()) {
        refreshDock();
        return;
    }
    const QUuid id = next->id;
    const QDateTime now = platform_.now();
    JobList::edit(*this, id, [&](VoiceJob& j) {
        j.status = JobStatus::running;
        j.startedAt = now;
        j.message = startingCaption();
    });
    const VoiceJob job = *JobList::find(workspace_.jobs, id);
    const auto control = std::make_shared<JobControl>();
    activeID_ = id;
    activeControl_ = control;
    live_.setStartedAt(now);
    live_.setUpdate(firstUpdate(job));
    save(true);
    refreshDock();

    // The store's destructor joins the worker, and an event posted to the store dies with it: the item may
    // address the store, and whatever it posts reaches a living one or nobody.
    worker_->post(
        [this, job, library = library_, assets = assets_, control, estimate = workspace_.secondsPerCharacter] {
            const auto progress = [this, id = job.id](const GenerationUpdate& update) {
                QMetaObject::invokeMethod(
                    this, [this, id, update] { showProgress(*this, id, update); }, Qt::QueuedConnection);
            };
            const JobOutcome outcome = run(job, library, assets, *control, estimate, progress);
            QMetaObject::invokeMethod(
                this, [this, job, outcome, control] { finished(job, outcome, control->isCancelled()); },
                Qt::QueuedConnection);
        });
}

void StudioStore::refreshDock() {
    if (QCoreApplication::instance()) platform_.bus->setBadge(pendingCount());
}
