// Finding projects, segments, takes and jobs of a workspace by id.
#pragma once

#include <QUuid>
#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

#include "model/workspace.h"

namespace WorkspaceLookup {

// The position of the first item with that id.
template <typename List>
std::optional<std::size_t> indexOf(const List& items, const QUuid& id) {
    const auto found = std::find_if(items.begin(), items.end(), [&](const auto& item) { return item.id == id; });
    if (found == items.end()) return std::nullopt;
    return std::size_t(found - items.begin());
}

std::optional<QUuid> firstSegmentID(const VoiceProject& project);

// A queued or running job of the project, or only of that segment of it when one is given.
bool hasActiveJob(const Workspace& workspace, const QUuid& projectID,
                  const std::optional<QUuid>& segmentID = std::nullopt);

}  // namespace WorkspaceLookup
