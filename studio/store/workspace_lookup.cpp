/*
 * Answers questions about a project's segments and jobs by reading the given data, changing
 * nothing.
 */
#include "store/workspace_lookup.h"

#include "model/job_status.h"

namespace WorkspaceLookup {

std::optional<QUuid> firstSegmentID(const VoiceProject& project) {
    if (project.segments.empty()) return std::nullopt;
    return project.segments.front().id;
}

// Without a segment ID, any active job of the project counts; with one, the job must also belong
// to that segment.
bool hasActiveJob(const Workspace& workspace, const QUuid& projectID, const std::optional<QUuid>& segmentID) {
    return std::any_of(workspace.jobs.begin(), workspace.jobs.end(), [&](const VoiceJob& job) {
        return JobStatusInfo::active(job.status) && job.projectID == projectID &&
               (!segmentID || job.segmentID == *segmentID);
    });
}

}  // namespace WorkspaceLookup
