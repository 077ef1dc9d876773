#include "store/failure.h"
#include "store/studio_store.h"
#include "store/workspace_lookup.h"

// Selecting never checks that the id exists: the selectors fall back when it names nothing.
void StudioStore::selectProject(const QUuid& id) {
    player_.stop();
    editWorkspace([&](Workspace& w) { w.selectedProject = id; });
    const VoiceProject* selected = project();
    const std::optional<QUuid> first = selected ? WorkspaceLookup::firstSegmentID(*selected) : std::nullopt;
    editWorkspace([&](Workspace& w) { w.selectedSegment = first; });
    setPage(AppPage::studio);
    save(true);
    loadSelectedAudio(false);
}

void StudioStore::selectSegment(const QUuid& id) {
    editWorkspace([&](Workspace& w) { w.selectedSegment = id; });
    save(false);
    loadSelectedAudio(false);
}

// A stored path leading outside the library is refused by url() and reported like a file that cannot be read.
void StudioStore::loadSelectedAudio(bool autoplay) {
    const Segment* selected = segment();
    const std::optional<AudioTake> take = selected ? selected->selectedTake() : std::nullopt;
    if (!take) {
        player_.clear();
        return;
    }
    if (const auto failure = failureOf([&] { player_.load(library_.url(take->path), autoplay); })) setAlert(*failure);
}
