#include <algorithm>

#include "l10n/l10n.h"
#include "model/job_status.h"
#include "store/studio_store.h"

const VoiceProject* StudioStore::project() const {
    if (!workspace_.selectedProject) return nullptr;
    const auto& projects = workspace_.projects;
    const auto found = std::find_if(projects.begin(), projects.end(),
                                    [&](const VoiceProject& p) { return p.id == *workspace_.selectedProject; });
    return found == projects.end() ? nullptr : &*found;
}

const Segment* StudioStore::segment() const {
    const VoiceProject* selected = project();
    if (!selected || selected->segments.empty()) return nullptr;
    const auto& segments = selected->segments;
    const auto found = std::find_if(segments.begin(), segments.end(), [&](const Segment& s) {
        return workspace_.selectedSegment && s.id == *workspace_.selectedSegment;
    });
    return found == segments.end() ? &segments.front() : &*found;
}

qint64 StudioStore::pendingCount() const {
    return std::count_if(workspace_.jobs.begin(), workspace_.jobs.end(),
                         [](const VoiceJob& j) { return JobStatusInfo::active(j.status); });
}

const VoiceJob* StudioStore::runningJob() const {
    const auto& jobs = workspace_.jobs;
    const auto found =
        std::find_if(jobs.begin(), jobs.end(), [](const VoiceJob& j) { return j.status == JobStatus::running; });
    return found == jobs.end() ? nullptr : &*found;
}

QString StudioStore::tr(L10n::Key key) const { return L10n::tr(key, workspace_.effectiveLanguage()); }
