/*
 * Decides whether segments may enter the job queue and appends a job for each one admitted. A
 * request gathers its candidate segments, passes them through a chain of refusals, then adds jobs
 * to the workspace, saves it and starts the next job. A refusal covers the whole request: one
 * unsuitable candidate keeps the others out too. The helpers only return answers, and generate
 * turns them into alerts or notices.
 */
#include <algorithm>

#include "model/text_util.h"
#include "store/job_list.h"
#include "store/job_request.h"
#include "store/notifier.h"
#include "store/studio_store.h"
#include "store/workspace_lookup.h"

namespace {

constexpr qsizetype maxCharacters = 2000;
constexpr qint64 minFreeBytes = 314'572'800;  // 300 MiB

std::vector<Segment> candidates(const VoiceProject& project, const Segment* selected, bool all,
                                const std::vector<PronunciationRule>& dictionary) {
    // Without a selected segment the list is empty, which generate answers with its notice rather
    // than an alert.
    if (!all) return selected ? std::vector{*selected} : std::vector<Segment>();
    std::vector<Segment> stale;
    std::copy_if(project.segments.begin(), project.segments.end(), std::back_inserter(stale),
                 [&](const Segment& s) { return !s.isCurrent(project, dictionary); });
    return stale;
}

std::optional<VoiceProfile> profile(const std::vector<VoiceProfile>& voices, const std::optional<QUuid>& id) {
    // An absent id equals no profile's id, so it gives nullopt just as an unknown id does; a
    // caller that must tell the two apart checks the id itself.
    const auto found = std::find_if(voices.begin(), voices.end(), [&](const VoiceProfile& v) { return v.id == id; });
    return found == voices.end() ? std::nullopt : std::optional(*found);
}

// Leading and trailing white space counts towards the limit: the engine receives it too.
bool speakable(const Segment& segment) {
    return !TextUtil::trimmed(segment.text).isEmpty() && TextUtil::characterCount(segment.text) <= maxCharacters;
}

std::optional<QString> diskRefusal(const SystemInfo& system, const QString& root) {
    const std::variant<qint64, QString> free = system.freeSpace(root);
    if (const auto* error = std::get_if<QString>(&free)) return *error;
    if (std::get<qint64>(free) < minFreeBytes) {
        return QStringLiteral("Free at least 300 MB of disk space before generating audio.");
    }
    return std::nullopt;
}

// Candidates that already have an active job count here too, though they are not queued again.
std::optional<QString> refusal(const std::vector<Segment>& queued, bool voiceMissing, qint64 pending,
                               const SystemInfo& system, const QString& root) {
    // The first failing check supplies the sentence, and the disk is queried only once the others
    // have passed.
    if (voiceMissing) {
        return QStringLiteral("The selected voice profile is unavailable. Select a voice before generating.");
    }
    if (!std::all_of(queued.begin(), queued.end(), speakable)) {
        return QStringLiteral("Each segment needs 1–2,000 characters. Split a long script into shorter segments.");
    }
    // With a limit of 50, 48 pending jobs and 2 candidates still pass, while 3 candidates make 51
    // and are refused together.
    if (pending + qint64(queued.size()) > JobList::maxPending) {
        return QStringLiteral("The queue supports up to 50 pending segments. Let some finish first.");
    }
    return diskRefusal(system, root);
}

}  // namespace

void StudioStore::generate(bool all) {
    if (!engineReady_) {
        setAlert(engineChecking_ ? QStringLiteral("Please wait for model verification to finish.") : engineMessage_);
        return;
    }
    if (!project() || readOnly_) return;
    // A copy, because each job added below edits the workspace, which ends the validity of the
    // pointer from project().
    const VoiceProject target = *project();
    const std::vector<Segment> queued = candidates(target, segment(), all, workspace_.effectiveDictionary());
    if (queued.empty()) {
        setNotice(QStringLiteral("All segments are current. Select a segment to create another take."));
        return;
    }
    const std::optional<VoiceProfile> voice = profile(workspace_.voices, target.voiceID);
    // A project without a voice id goes ahead with no profile; only an id that finds no profile
    // counts as missing.
    if (const auto refused =
            refusal(queued, target.voiceID && !voice, pendingCount(), *platform_.system, library_.root())) {
        setAlert(*refused);
        return;
    }

    qsizetype appended = 0;
    for (const Segment& s : queued) {
        if (WorkspaceLookup::hasActiveJob(workspace_, target.id, s.id)) continue;
        VoiceJob job = JobRequest::admitted(target, s, voice ? &*voice : nullptr, workspace_, platform_.now());
        editWorkspace([&](Workspace& w) { w.jobs.push_back(std::move(job)); });
        ++appended;
    }
    // Each candidate already had an active job, so the queue is shown and there is nothing to save
    // or start.
    if (appended == 0) {
        setQueueVisible(true);
        return;
    }
    Notifier::requestIfNeeded(platform_);
    save(true);
    startNext();
}

void StudioStore::generateSegment(const QUuid& id) {
    // The selection is set first because generate(false) takes its segment from it; it stays
    // changed even when generate refuses.
    editWorkspace([&](Workspace& w) { w.selectedSegment = id; });
    loadSelectedAudio(false);
    generate(false);
}

QString StudioStore::applyDictionary(const QString& text) const {
    return PronunciationRule::apply(workspace_.effectiveDictionary(), text);
}

QString StudioStore::voiceName(const std::optional<QUuid>& id) const {
    const std::optional<VoiceProfile> voice = profile(workspace_.voices, id);
    return voice ? voice->name : QStringLiteral("Studio voice");
}
