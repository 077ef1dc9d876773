// Which takes the history page lists and under which day headings.
#pragma once

#include <QDate>
#include <QString>
#include <QUuid>
#include <optional>
#include <vector>

#include "model/history_entry.h"

class StudioStore;

struct HistoryFilter {
    QString search;  // as typed; trimmed when matched
    std::optional<QUuid> project;
    bool starredOnly = false;

    // The entries that pass, in their order (the store's history, newest first). The text is found, ignoring letter
    // case but not accents, in the script, the segment name, the project name or the voice name the store gives.
    std::vector<HistoryEntry> apply(const StudioStore& store, const std::vector<HistoryEntry>& entries) const;
};

struct HistoryDay {
    QDate day;
    std::vector<HistoryEntry> entries;
};

// The entries grouped by the local day they were made, newest day first, each day keeping the entries' order.
std::vector<HistoryDay> groupByDay(std::vector<HistoryEntry> entries);

// "TODAY", "YESTERDAY", else the long date in the default locale, in capitals.
QString dayLabel(const QDate& day, const QDate& today);
