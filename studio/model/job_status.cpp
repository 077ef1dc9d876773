/*
 * Translates job states to strings and back, and tells active states from finished ones; the
 * reverse search compares against rawValue for each entry of allCases.
 */
#include "model/job_status.h"

namespace JobStatusInfo {

QString rawValue(JobStatus s) {
    switch (s) {
        case JobStatus::queued: return QStringLiteral("queued");
        case JobStatus::running: return QStringLiteral("running");
        case JobStatus::completed: return QStringLiteral("completed");
        case JobStatus::failed: return QStringLiteral("failed");
        case JobStatus::cancelled: return QStringLiteral("cancelled");
        case JobStatus::interrupted: return QStringLiteral("interrupted");
    }
    return {};
}

std::optional<JobStatus> fromRawValue(const QString& raw) {
    for (JobStatus s : allCases) {
        if (rawValue(s) == raw) return s;
    }
    return std::nullopt;
}

// Names the active states explicitly, so a newly added state counts as finished until it is listed
// here.
bool active(JobStatus s) { return s == JobStatus::queued || s == JobStatus::running; }

}  // namespace JobStatusInfo
