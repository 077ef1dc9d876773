#include "ui/pages/history_filter.h"

#include <QLocale>
#include <algorithm>

#include "store/studio_store.h"

namespace {

bool matches(const StudioStore& store, const HistoryEntry& entry, const QString& query) {
    const auto contains = [&query](const QString& text) { return text.contains(query, Qt::CaseInsensitive); };
    return contains(entry.take.text) || contains(entry.segmentName) || contains(entry.projectName) ||
           contains(store.voiceName(entry.take.voiceID));
}

}  // namespace

std::vector<HistoryEntry> HistoryFilter::apply(const StudioStore& store,
                                               const std::vector<HistoryEntry>& entries) const {
    const QString query = search.trimmed();
    std::vector<HistoryEntry> kept;
    for (const HistoryEntry& entry : entries) {
        if (project && *project != entry.projectID) continue;
        if (starredOnly && !entry.take.favorite.value_or(false)) continue;
        if (!query.isEmpty() && !matches(store, entry, query)) continue;
        kept.push_back(entry);
    }
    return kept;
}

std::vector<HistoryDay> groupByDay(const std::vector<HistoryEntry>& entries) {
    std::vector<HistoryDay> days;
    for (const HistoryEntry& entry : entries) {
        const QDate day = entry.take.created.toLocalTime().date();
        auto found = std::find_if(days.begin(), days.end(), [&day](const HistoryDay& d) { return d.day == day; });
        if (found == days.end()) found = days.insert(days.end(), HistoryDay{day, {}});
        found->entries.push_back(entry);
    }
    std::stable_sort(days.begin(), days.end(), [](const HistoryDay& a, const HistoryDay& b) { return a.day > b.day; });
    return days;
}

QString dayLabel(const QDate& day, const QDate& today) {
    if (day == today) return QStringLiteral("TODAY");
    if (day == today.addDays(-1)) return QStringLiteral("YESTERDAY");
    return QLocale().toString(day, QLocale::LongFormat).toUpper();
}
