/*
 * Refreshes the list lazily: a read after invalidate() walks the workspace, compares the takes'
 * ids and times with those of the last refresh, sorts only when they differ, then rewrites just
 * the entries whose contents changed. order_ holds indexes into places_, and each place leads back
 * to a project, segment and take. The revision moves once per refresh that found a difference.
 */
#include "store/history_list.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace {

// The order of QDateTime: an invalid time comes before every valid one.
qint64 orderOf(const QDateTime& time) {
    return time.isValid() ? time.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

}  // namespace

const std::vector<HistoryEntry>& HistoryList::entries(const Workspace& workspace) {
    // The argument is not looked at here, so a change to the workspace shows only after
    // invalidate().
    if (!stale_) return entries_;
    stale_ = false;
    std::vector<Place> places;
    std::vector<Key> keys;
    gather(workspace, places, keys);
    // Places are replaced even when the keys match: an empty segment added in front shifts the
    // segment indexes without changing a key.
    places_ = std::move(places);
    // Losing the oldest take leaves the remaining entries equal, so only this comparison makes the
    // revision move.
    bool changed = keys != keys_;
    if (changed) {
        keys_ = std::move(keys);
        sort();
    }
    entries_.resize(order_.size());
    for (std::size_t i = 0; i < order_.size(); ++i) {
        const Place& place = places_[order_[i]];
        const VoiceProject& project = workspace.projects[place.project];
        const Segment& segment = project.segments[place.segment];
        const AudioTake& take = segment.takes[place.take];
        HistoryEntry& entry = entries_[i];
        const bool selected = segment.selectedTakeID == take.id;
        if (entry.take == take && entry.projectID == project.id && entry.projectName == project.name &&
            entry.segmentID == segment.id && entry.segmentName == segment.name && entry.isSelected == selected) {
            continue;
        }
        changed = true;
        entry.take = take;
        entry.projectID = project.id;
        entry.projectName = project.name;
        entry.segmentID = segment.id;
        entry.segmentName = segment.name;
        entry.isSelected = selected;
    }
    if (changed) ++revision_;
    return entries_;
}

void HistoryList::gather(const Workspace& workspace, std::vector<Place>& places, std::vector<Key>& keys) {
    for (std::uint32_t p = 0; p < workspace.projects.size(); ++p) {
        const std::vector<Segment>& segments = workspace.projects[p].segments;
        for (std::uint32_t s = 0; s < segments.size(); ++s) {
            const auto& takes = segments[s].takes;
            for (std::uint32_t t = 0; t < std::uint32_t(takes.size()); ++t) {
                places.push_back({p, s, t});
                keys.push_back({takes[t].id, orderOf(takes[t].created)});
            }
        }
    }
}

// Newest first; the gathering position breaks ties, as a stable sort would.
void HistoryList::sort() {
    order_.resize(keys_.size());
    std::iota(order_.begin(), order_.end(), 0u);
    // Times 5, 9, 5 give the order 1, 0, 2.
    std::sort(order_.begin(), order_.end(), [this](std::uint32_t a, std::uint32_t b) {
        if (keys_[a].created != keys_[b].created) return keys_[a].created > keys_[b].created;
        return a < b;
    });
}
