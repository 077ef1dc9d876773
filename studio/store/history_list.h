// The take history of a workspace, kept in order between reads: every take of every project, newest first, takes
// made at the same moment in project, segment and take order. The order is sorted again only when takes come, go or
// move; any other change refreshes the entries where they stand.
#pragma once

#include <QUuid>
#include <cstdint>
#include <vector>

#include "model/history_entry.h"
#include "model/workspace.h"

class HistoryList {
public:
    // The workspace changed: the next read refreshes the list.
    void invalidate() { stale_ = true; }
    // Valid until the next invalidate() and read.
    const std::vector<HistoryEntry>& entries(const Workspace& workspace);
    // Moves on whenever a read finds the entries changed.
    std::uint64_t revision() const { return revision_; }

private:
    // A take where the workspace holds it.
    struct Place {
        std::uint32_t project;
        std::uint32_t segment;
        std::uint32_t take;
    };
    // What the order depends on: which take stands at each gathering position, and when it was made.
    struct Key {
        QUuid take;
        qint64 created;
        bool operator==(const Key&) const = default;
    };

    // Places and keys in the gathering order: projects, their segments, the segments' takes.
    static void gather(const Workspace& workspace, std::vector<Place>& places, std::vector<Key>& keys);
    void sort();

    std::vector<HistoryEntry> entries_;
    std::vector<Place> places_;
    std::vector<Key> keys_;
    // Gathering positions, newest first.
    std::vector<std::uint32_t> order_;
    bool stale_ = true;
    std::uint64_t revision_ = 0;
};
