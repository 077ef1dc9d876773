#include <algorithm>

#include "model/text_util.h"
#include "store/studio_store.h"
#include "store/take_files.h"
#include "store/workspace_lookup.h"

using WorkspaceLookup::indexOf;

namespace {

constexpr std::size_t kSegmentLimit = 50;
constexpr qsizetype kNameLimit = 60;

}  // namespace

// The limit is told even on a read-only store.
void StudioStore::addSegment() {
    const VoiceProject* selected = project();
    if (!selected) return;
    if (selected->segments.size() >= kSegmentLimit) {
        setAlert(QStringLiteral("A project supports up to 50 segments. Create another project for the next chapter."));
        return;
    }
    if (readOnly_) return;
    const Segment added{.name = QStringLiteral("Segment %1").arg(selected->segments.size() + 1)};
    mutateProject([&](VoiceProject& p) { p.segments.push_back(added); });
    // The debounced save of the edit above writes the selection too.
    editWorkspace([&](Workspace& w) { w.selectedSegment = added.id; });
}

void StudioStore::duplicateSegment(const QUuid& id) {
    const VoiceProject* selected = project();
    if (!selected) return;
    if (selected->segments.size() >= kSegmentLimit) {
        setAlert(QStringLiteral("A project supports up to 50 segments."));
        return;
    }
    const auto index = indexOf(selected->segments, id);
    if (!index || readOnly_) return;
    const Segment& source = selected->segments[*index];
    const Segment copy{.name = TextUtil::characterPrefix(source.name + QStringLiteral(" copy"), kNameLimit),
                       .text = source.text};
    mutateProject([&](VoiceProject& p) { p.segments.insert(p.segments.begin() + qsizetype(*index) + 1, copy); });
    editWorkspace([&](Workspace& w) { w.selectedSegment = copy.id; });
    save(true);
    loadSelectedAudio(false);
}

// An exchange, not a shift; the segment cards move by one place.
void StudioStore::moveSegment(const QUuid& id, int offset) {
    const VoiceProject* selected = project();
    if (!selected || readOnly_) return;
    const auto index = indexOf(selected->segments, id);
    if (!index) return;
    const qsizetype target = qsizetype(*index) + offset;
    if (target < 0 || target >= qsizetype(selected->segments.size())) return;
    mutateProject([&](VoiceProject& p) { std::swap(p.segments[*index], p.segments[target]); });
}

void StudioStore::deleteSegment(const QUuid& id) {
    const VoiceProject* selected = project();
    if (!selected || readOnly_) return;
    const auto index = indexOf(selected->segments, id);
    if (!index) return;
    if (WorkspaceLookup::hasActiveJob(workspace_, selected->id, id)) {
        setAlert(QStringLiteral("Cancel or wait for this segment’s active generation job before deleting it."));
        return;
    }
    if (selected->segments.size() <= 1) {
        setAlert(QStringLiteral("A project needs at least one segment."));
        return;
    }
    const Segment removed = selected->segments[*index];
    // A take file that cannot be moved stays where it is; the segment goes all the same.
    for (const AudioTake& take : removed.takes) {
        TakeFiles::release(player_, library_, take);
        TakeFiles::trash(library_, take);
    }
    mutateProject([&](VoiceProject& p) { p.segments.erase(p.segments.begin() + qsizetype(*index)); });
    if (workspace_.selectedSegment == id) {
        const std::vector<Segment>& left = project()->segments;
        editWorkspace([&](Workspace& w) { w.selectedSegment = left[std::min(*index, left.size() - 1)].id; });
    }
    save(true);
    loadSelectedAudio(false);
    setNotice(QStringLiteral("Deleted segment “") + removed.name + QStringLiteral("”."));
}
