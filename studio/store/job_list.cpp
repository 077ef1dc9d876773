/*
 * Searches and trims plain job vectors, and routes a change to one job through the store's
 * editWorkspace, so the store's signals follow it.
 */
#include "store/job_list.h"

#include <algorithm>

#include "store/studio_store.h"

namespace JobList {

const VoiceJob* find(const std::vector<VoiceJob>& jobs, const QUuid& id) {
    const auto found = std::find_if(jobs.begin(), jobs.end(), [&](const VoiceJob& j) { return j.id == id; });
    return found == jobs.end() ? nullptr : &*found;
}

std::vector<VoiceJob> withoutOldestFinished(const std::vector<VoiceJob>& jobs, qsizetype keep) {
    const auto finished =
        std::count_if(jobs.begin(), jobs.end(), [](const VoiceJob& j) { return !JobStatusInfo::active(j.status); });
    // Five finished jobs with keep 3 give 2, so the first two finished ones in list order go; a
    // negative excess drops none.
    qsizetype excess = finished - keep;
    std::vector<VoiceJob> kept;
    for (const VoiceJob& job : jobs) {
        if (excess > 0 && !JobStatusInfo::active(job.status)) {
            --excess;
            continue;
        }
        kept.push_back(job);
    }
    return kept;
}

void edit(StudioStore& store, const QUuid& id, const std::function<void(VoiceJob&)>& change) {
    // editWorkspace signals a change whatever the callback does, so an unknown id must stop here.
    // This also keeps the dereference below valid.
    if (!find(store.workspace().jobs, id)) return;
    store.editWorkspace([&](Workspace& w) {
        change(*std::find_if(w.jobs.begin(), w.jobs.end(), [&](const VoiceJob& j) { return j.id == id; }));
    });
}

}  // namespace JobList
