// The store's job list: lookups, and one edit of a listed job as one change of the workspace.
#pragma once

#include <QUuid>
#include <functional>
#include <vector>

#include "model/voice_job.h"

class StudioStore;

namespace JobList {

// Queued and running jobs together, for admission and retries.
inline constexpr qint64 maxPending = 50;

// The first job with this id; nothing when none has it.
const VoiceJob* find(const std::vector<VoiceJob>& jobs, const QUuid& id);
// The jobs without the oldest finished ones beyond keep; every other job keeps its place.
std::vector<VoiceJob> withoutOldestFinished(const std::vector<VoiceJob>& jobs, qsizetype keep);
// Edits the first job with this id; nothing changes, and nobody hears of it, when none has it.
void edit(StudioStore& store, const QUuid& id, const std::function<void(VoiceJob&)>& change);

}  // namespace JobList
