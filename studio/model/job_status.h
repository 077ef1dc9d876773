// The state of a generation job; queued and running jobs are active, the others finished.
#pragma once

#include <QString>
#include <array>
#include <optional>

enum class JobStatus { queued, running, completed, failed, cancelled, interrupted };

namespace JobStatusInfo {

inline constexpr std::array<JobStatus, 6> allCases = {JobStatus::queued, JobStatus::running,   JobStatus::completed,
                                                      JobStatus::failed, JobStatus::cancelled, JobStatus::interrupted};

QString rawValue(JobStatus s);
std::optional<JobStatus> fromRawValue(const QString& raw);
bool active(JobStatus s);

}  // namespace JobStatusInfo
