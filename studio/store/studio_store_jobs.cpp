/*
 * Cancels, retries and clears generation jobs, and derives a segment's status from them. The jobs
 * sit in the workspace in the order startNext takes them. The one under way is also held in
 * activeID_ and activeControl_, which is how cancel tells a job that must be stopped through its
 * control, and settled later by finished, from a queued one it can settle at once.
 */
#include <algorithm>

#include "store/job_list.h"
#include "store/job_request.h"
#include "store/studio_store.h"
#include "store/workspace_lookup.h"

// A running job stays running, and counted, until its run ends; its control makes that end a cancellation.
void StudioStore::cancel(const QUuid& id) {
    const VoiceJob* job = JobList::find(workspace_.jobs, id);
    if (!job || !JobStatusInfo::active(job->status)) return;
    if (activeID_ == id) {
        JobList::edit(*this, id, [](VoiceJob& j) { j.message = QStringLiteral("Stopping the voice engine…"); });
        activeControl_->cancel();
    } else {
        JobList::edit(*this, id, [](VoiceJob& j) {
            j.status = JobStatus::cancelled;
            j.message = QStringLiteral("Cancelled before generation started.");
        });
    }
    save(true);
    refreshDock();
}

void StudioStore::cancelAll() {
    // The ids are gathered first because cancel edits jobs in the list this loop walks.
    std::vector<QUuid> active;
    for (const VoiceJob& job : workspace_.jobs) {
        if (JobStatusInfo::active(job.status)) active.push_back(job.id);
    }
    for (const QUuid& id : active) cancel(id);
}

// Repeats the old request as it was queued; only the performance settings are today's. A read-only library takes no
// job files.
void StudioStore::retry(const QUuid& id) {
    if (!engineReady_ || readOnly_) return;
    const VoiceJob* old = JobList::find(workspace_.jobs, id);
    // Only failed and cancelled jobs pass: an active one is still to finish, and a completed one
    // has its take.
    if (!old || JobStatusInfo::active(old->status) || old->status == JobStatus::completed) return;
    if (pendingCount() >= JobList::maxPending) {
        setNotice(QStringLiteral("Let a pending job finish before retrying."));
        return;
    }
    if (WorkspaceLookup::hasActiveJob(workspace_, old->projectID, old->segmentID)) {
        setNotice(
            QStringLiteral("This segment already has an active job. Its original request remains available "
                           "after that job finishes."));
        return;
    }
    // Built before the push_back, which may reallocate the list that old points into.
    VoiceJob again = JobRequest::retried(*old, workspace_, platform_.now());
    editWorkspace([&](Workspace& w) { w.jobs.push_back(std::move(again)); });
    save(true);
    // Starts the job at once when nothing runs; otherwise it waits its turn and only the dock
    // badge is refreshed.
    startNext();
}

void StudioStore::clearFinishedJobs() {
    if (readOnly_) return;
    editWorkspace([](Workspace& w) {
        std::erase_if(w.jobs, [](const VoiceJob& j) { return !JobStatusInfo::active(j.status); });
    });
    save(true);
}

const VoiceJob* StudioStore::job(const QUuid& segmentID) const {
    if (!workspace_.selectedProject) return nullptr;
    const auto& jobs = workspace_.jobs;
    // Searched from the back, so the latest added active job wins. The pointer returned refers
    // into the job list and must not be kept across an edit of it.
    const auto found = std::find_if(jobs.rbegin(), jobs.rend(), [&](const VoiceJob& j) {
        return j.projectID == *workspace_.selectedProject && j.segmentID == segmentID &&
               JobStatusInfo::active(j.status);
    });
    return found == jobs.rend() ? nullptr : &*found;
}

// The two active states read the same in every language.
QString StudioStore::status(const Segment& segment) const {
    // An active job outranks a current take, so a segment being generated again does not read as
    // ready.
    if (const VoiceJob* active = job(segment.id)) {
        return active->status == JobStatus::running ? QStringLiteral("Generating") : QStringLiteral("Queued");
    }
    const VoiceProject* selected = project();
    if (selected && segment.isCurrent(*selected, workspace_.effectiveDictionary())) return tr(L10n::Key::ready);
    return tr(segment.takes.empty() ? L10n::Key::newTake : L10n::Key::segmentTakes);
}
