// The jobs that admission and a retry append to the queue: snapshots of a request, so later edits of the project,
// the voice or the settings never change a job that waits.
#pragma once

#include <QDateTime>

#include "model/workspace.h"

namespace JobRequest {

// A queued job for segment of project, spoken in profile's voice (none: the model's own voice), with the text as
// written (normalised) and as spoken (through the workspace's dictionary).
VoiceJob admitted(const VoiceProject& project, const Segment& segment, const VoiceProfile* profile,
                  const Workspace& workspace, const QDateTime& now);
// A queued job with the old job's request and the workspace's current performance settings.
VoiceJob retried(const VoiceJob& old, const Workspace& workspace, const QDateTime& now);

}  // namespace JobRequest
