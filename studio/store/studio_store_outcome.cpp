/*
 * Settles a job once its run has ended: finished marks its record cancelled, failed or completed,
 * files a successful take under its segment, trims the job list, then frees the runner and starts
 * the next job. The job passed in is the copy the run started with, so a take is stored with the
 * text and settings it was generated from, even if the segment was edited meanwhile.
 */
#include <algorithm>

#include "store/calibration.h"
#include "store/job_list.h"
#include "store/notifier.h"
#include "store/studio_store.h"

namespace {

constexpr qsizetype keptFinishedJobs = 100;

void recordCancelled(StudioStore& store, const VoiceJob& job) {
    JobList::edit(store, job.id, [](VoiceJob& j) {
        j.status = JobStatus::cancelled;
        j.message = QStringLiteral("Cancelled. Your script and earlier takes were preserved.");
    });
}

void recordFailure(StudioStore& store, const VoiceJob& job, const QString& description) {
    // The description is kept in the job's message, which is where the notice below sends the user
    // for details.
    JobList::edit(store, job.id, [&](VoiceJob& j) {
        j.status = JobStatus::failed;
        j.message = description;
    });
    store.showNotice(job.segmentName + QStringLiteral(" could not finish. Open Queue for details and Retry."));
    Notifier::post(store.platform(), QStringLiteral("Voice generation failed"),
                   job.segmentName + QStringLiteral(" could not finish. Open Fennimar Voice for details."));
}

AudioTake take(const VoiceJob& job, const GenerationResult& result, const QDateTime& now) {
    return AudioTake{
        .created = now,
        .path = result.path,
        .duration = result.duration,
        .text = job.text,
        .voiceID = job.voiceID,
        .delivery = job.delivery,
        .quality = job.quality,
        .generationSeconds = result.totalSeconds,
        .speed = job.speed,
        .pitch = job.pitch,
        .sourceText = job.sourceText,
    };
}

// False when the job's project or segment was removed while it ran.
bool recordTake(StudioStore& store, const VoiceJob& job, const GenerationResult& result, const QDateTime& now) {
    bool recorded = false;
    store.editWorkspace([&](Workspace& w) {
        // Project and segment are looked up by id, since the lists may have changed during the run
        // and an index taken at the start could name another entry.
        const auto project = std::find_if(w.projects.begin(), w.projects.end(),
                                          [&](const VoiceProject& p) { return p.id == job.projectID; });
        if (project == w.projects.end()) return;
        auto& segments = project->segments;
        const auto segment =
            std::find_if(segments.begin(), segments.end(), [&](const Segment& s) { return s.id == job.segmentID; });
        if (segment == segments.end()) return;
        segment->takes.push_back(take(job, result, now));
        // The new take becomes the selected one, in place of any earlier choice; the older takes
        // stay in the list.
        segment->selectedTakeID = segment->takes.back().id;
        project->modified = now;
        recorded = true;
    });
    return recorded;
}

void recordSuccess(StudioStore& store, const VoiceJob& job, const GenerationResult& result, const QDateTime& now) {
    JobList::edit(store, job.id, [&](VoiceJob& j) {
        j.status = JobStatus::completed;
        j.message = QStringLiteral("Ready to listen");
        j.output = result.path;
        // Closes the count, so a job last reported at 3 of 4 parts does not stay there once
        // completed.
        j.completedParts = j.totalParts;
    });
    const bool recorded = recordTake(store, job, result, now);
    // The pace is updated even when the segment is gone, because it describes the run and not the
    // take. startNext hands it to the next run as its estimate.
    store.editWorkspace([&](Workspace& w) {
        w.secondsPerCharacter = Calibration::secondsPerCharacter(w.secondsPerCharacter, result);
    });
    store.showNotice(job.segmentName +
                    (recorded ? QStringLiteral(" is ready. Your new take is saved in History.")
                              : QStringLiteral(" finished, but its segment was removed; the audio stays with its job "
                                               "in Queue.")));
    Notifier::post(store.platform(), QStringLiteral("Voice ready"),
                   job.segmentName + QStringLiteral(" · ") + job.projectName + QStringLiteral(" finished generating."));
    const Segment* selected = store.segment();
    // The player is left alone when the user has moved on to another segment.
    if (selected && selected->id == job.segmentID) store.loadSelectedAudio(false);
}

}  // namespace

void StudioStore::finished(const VoiceJob& job, const JobOutcome& result, bool cancelled) {
    live_.setUpdate(std::nullopt);
    live_.setStartedAt(std::nullopt);
    if (!JobList::find(workspace_.jobs, job.id)) {
        activeID_.reset();
        activeControl_.reset();
        refreshDock();
        return;
    }
    // One time serves as the job's end, the take's creation and the project's modification, so the
    // three agree.
    const QDateTime now = platform_.now();
    JobList::edit(*this, job.id, [&](VoiceJob& j) { j.finishedAt = now; });
    // A run cancelled after the engine finished still records no take: the user asked to stop.
    if (cancelled) {
        recordCancelled(*this, job);
    } else if (const auto* failure = std::get_if<QString>(&result)) {
        // The outcome holds either an error description or a result, so std::get in the last
        // branch cannot throw.
        recordFailure(*this, job, *failure);
    } else {
        recordSuccess(*this, job, std::get<GenerationResult>(result), now);
    }
    // Runs after the job has been marked, so this job already counts among the finished ones.
    pruneJobs();
    // Must be cleared before startNext, which starts nothing while an active id is set.
    activeID_.reset();
    activeControl_.reset();
    save(true);
    startNext();
}

void StudioStore::pruneJobs() {
    std::vector<VoiceJob> kept = JobList::withoutOldestFinished(workspace_.jobs, keptFinishedJobs);
    // An equal size means nothing was dropped, so the workspace is not edited for nothing.
    if (kept.size() == workspace_.jobs.size()) return;
    editWorkspace([&](Workspace& w) { w.jobs = std::move(kept); });
}
