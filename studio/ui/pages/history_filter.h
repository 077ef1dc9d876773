// Which takes the history page lists and under which day headings.
#pragma once

#include <QDate>
#include <QString>
#include <QUuid>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/history_entry.h"

class HistorySearchTexts;
class StudioStore;

struct HistoryFilter {
    QString search;  // as typed; trimmed when matched
    std::optional<QUuid> project;
    bool starredOnly = false;

    // The positions of the entries that pass, in their order (the store's history, newest first). The text is found,
    // ignoring letter case but not accents, in the script, the segment name, the project name (all three folded in
    // texts, which are up to date with the entries) or the voice name the store gives.
    std::vector<std::uint32_t> apply(const StudioStore& store, const std::vector<HistoryEntry>& entries,
                                     const HistorySearchTexts& texts) const;
    // The same among the entries at those positions only.
    std::vector<std::uint32_t> apply(const StudioStore& store, const std::vector<HistoryEntry>& entries,
                                     const HistorySearchTexts& texts, const std::vector<std::uint32_t>& among) const;
    // Whatever passes this filter passes the other too: only the search grew.
    bool narrows(const HistoryFilter& other) const;
};

struct HistoryDay {
    QDate day;
    std::vector<std::uint32_t> entries;  // positions in the history
};

// The local day each entry was made.
std::vector<QDate> localDays(const std::vector<HistoryEntry>& entries);

// The positions grouped by their local days (dayOf, by position), newest day first, each day keeping the positions'
// order.
std::vector<HistoryDay> groupByDay(const std::vector<QDate>& dayOf, const std::vector<std::uint32_t>& positions);

// "TODAY", "YESTERDAY", else the long date in the default locale, in capitals.
QString dayLabel(const QDate& day, const QDate& today);
