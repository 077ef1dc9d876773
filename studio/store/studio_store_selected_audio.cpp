#include "store/failure.h"
#include "store/studio_store.h"

void StudioStore::loadSelectedAudio(bool autoplay) {
    const Segment* selected = segment();
    const std::optional<AudioTake> take = selected ? selected->selectedTake() : std::nullopt;
    if (!take) {
        player_.clear();
        return;
    }
    if (const auto failure = failureOf([&] { player_.load(library_.url(take->path), autoplay); })) setAlert(*failure);
}
