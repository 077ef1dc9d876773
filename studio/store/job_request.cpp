/*
 * Builds jobs ready for the queue. A new request copies the voice, text and settings out of the
 * project, segment and profile; a retry starts from a copy of the old job. Both end in queued(),
 * which gives a fresh id, reads the performance settings and resets the progress and result
 * fields.
 */
#include "store/job_request.h"

#include "model/text_util.h"

namespace JobRequest {

namespace {

VoiceJob queued(VoiceJob job, const Workspace& workspace, const QDateTime& now) {
    job.id = QUuid::createUuid();
    job.cpu = workspace.useCPU;
    job.cpuThreads = workspace.effectiveCpuThreads();
    job.gpuLayers = workspace.effectiveGpuLayers();
    job.status = JobStatus::queued;
    job.created = now;
    job.message = QStringLiteral("Waiting in the local queue");
    job.completedParts = 0;
    job.totalParts = 1;
    // A retried job arrives with the values of its earlier run, so these must be cleared.
    job.output = std::nullopt;
    job.startedAt = std::nullopt;
    job.finishedAt = std::nullopt;
    return job;
}

}  // namespace

VoiceJob admitted(const VoiceProject& project, const Segment& segment, const VoiceProfile* profile,
                  const Workspace& workspace, const QDateTime& now) {
    // The dictionary works on the normalised text, and that same form is stored as sourceText.
    const QString written = TextUtil::nfc(segment.text);
    VoiceJob job{
        .projectID = project.id,
        .segmentID = segment.id,
        .projectName = project.name,
        .segmentName = segment.name,
        .text = PronunciationRule::apply(workspace.effectiveDictionary(), written),
        .delivery = project.delivery,
        .voiceID = project.voiceID,
        .reference = profile ? std::optional(profile->reference) : std::nullopt,
        .transcript = profile ? profile->transcript : QString(),
        .quality = project.quality,
        .speed = segment.speed ? segment.speed : project.speed,
        .pitch = segment.pitch ? segment.pitch : project.pitch,
        .lufsTarget = project.lufsTarget,
        .normalizeAudio = project.normalizeAudio,
        .sourceText = written,
    };
    return queued(std::move(job), workspace, now);
}

VoiceJob retried(const VoiceJob& old, const Workspace& workspace, const QDateTime& now) {
    // The dictionary is not applied again: the retry speaks the old job's text even if the rules
    // have changed since.
    return queued(old, workspace, now);
}

}  // namespace JobRequest
