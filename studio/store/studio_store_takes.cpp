#include "store/studio_store.h"
#include "store/take_files.h"
#include "store/workspace_lookup.h"

namespace {

struct TakePlace {
    std::size_t project;
    std::size_t segment;
    std::size_t take;
};

// The first take with that id in the order projects, segments, takes.
std::optional<TakePlace> findTake(const Workspace& workspace, const QUuid& id) {
    for (std::size_t p = 0; p < workspace.projects.size(); ++p) {
        const std::vector<Segment>& segments = workspace.projects[p].segments;
        for (std::size_t s = 0; s < segments.size(); ++s) {
            if (const auto t = WorkspaceLookup::indexOf(segments[s].takes, id)) return TakePlace{p, s, *t};
        }
    }
    return std::nullopt;
}

Segment& segmentAt(Workspace& workspace, const TakePlace& place) {
    return workspace.projects[place.project].segments[place.segment];
}

}  // namespace

// On a read-only store the selection stays as it was, but its take is still loaded.
void StudioStore::selectTake(const QUuid& id, bool autoplay) {
    const Segment* selected = segment();
    if (!selected) return;
    const QUuid segmentID = selected->id;
    mutateSegment(segmentID, [&](Segment& s) { s.selectedTakeID = id; });
    loadSelectedAudio(autoplay);
}

void StudioStore::restoreTake(const AudioTake& given, const QUuid& segmentID) {
    if (readOnly_) return;
    // It may be the take of a history entry, which the edits below refresh.
    const AudioTake take = given;
    mutateSegment(segmentID, [&](Segment& s) {
        s.text = take.sourceText.value_or(take.text);
        s.selectedTakeID = take.id;
    });
    // A deleted voice profile cannot come back: the project keeps the voice it has.
    const bool voiceExists = !take.voiceID || WorkspaceLookup::indexOf(workspace_.voices, *take.voiceID);
    mutateProject([&](VoiceProject& p) {
        if (voiceExists) p.voiceID = take.voiceID;
        p.delivery = take.delivery;
        p.quality = take.quality;
    });
    editWorkspace([&](Workspace& w) { w.selectedSegment = segmentID; });
    save(true);
    loadSelectedAudio(false);
    setNotice(QStringLiteral("Restored script and voice settings from selected take."));
}

const std::vector<HistoryEntry>& StudioStore::historyEntries() const { return history_.entries(workspace_); }

std::uint64_t StudioStore::historyRevision() const {
    history_.entries(workspace_);
    return history_.revision();
}

size_t StudioStore::historyCount() const {
    size_t takes = 0;
    for (const VoiceProject& project : workspace_.projects) {
        for (const Segment& segment : project.segments) takes += segment.takes.size();
    }
    return takes;
}

// A mark, not an edit of the project: its modification time stays.
void StudioStore::toggleFavorite(const QUuid& id) {
    const auto place = findTake(workspace_, id);
    if (!place) return;
    editWorkspace([&](Workspace& w) {
        AudioTake& take = segmentAt(w, *place).takes[place->take];
        take.favorite = !take.favorite.value_or(false);
    });
    save(false);
}

void StudioStore::openTake(const HistoryEntry& given) {
    // It may be an entry of the history, which the edits below refresh.
    const HistoryEntry entry = given;
    player_.stop();
    editWorkspace([&](Workspace& w) { w.selectedProject = entry.projectID; });
    editWorkspace([&](Workspace& w) { w.selectedSegment = entry.segmentID; });
    setPage(AppPage::studio);
    mutateSegment(entry.segmentID, [&](Segment& s) { s.selectedTakeID = entry.take.id; });
    save(true);
    loadSelectedAudio(false);
}

void StudioStore::deleteTake(const QUuid& id) {
    if (readOnly_) return;
    const auto place = findTake(workspace_, id);
    if (!place) return;
    const AudioTake take = segmentAt(workspace_, *place).takes[place->take];
    // The player lets go of the file before it moves, and stays empty if the move fails.
    TakeFiles::release(player_, library_, take);
    if (const auto failure = TakeFiles::trash(library_, take)) {
        setAlert(QStringLiteral("Could not move the take to the Trash: ") + *failure);
        return;
    }
    editWorkspace([&](Workspace& w) {
        Segment& segment = segmentAt(w, *place);
        segment.takes.erase(segment.takes.begin() + qsizetype(place->take));
        if (segment.selectedTakeID == take.id) {
            segment.selectedTakeID =
                segment.takes.empty() ? std::nullopt : std::optional<QUuid>(segment.takes.back().id);
        }
        for (VoiceJob& job : w.jobs) {
            if (job.output == take.path) job.output.reset();
        }
        w.projects[place->project].modified = platform_.now();
    });
    save(true);
    setNotice(QStringLiteral("Take moved to the Trash."));
    loadSelectedAudio(false);
}
