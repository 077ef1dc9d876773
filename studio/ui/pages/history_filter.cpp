#include "ui/pages/history_filter.h"

#include <QHash>
#include <QLocale>
#include <QTimeZone>
#include <algorithm>
#include <limits>
#include <numeric>

#include "store/studio_store.h"
#include "ui/pages/history_search_texts.h"

namespace {

// The voices' names as the store gives them, asked for and folded once per voice.
class VoiceNames {
public:
    explicit VoiceNames(const StudioStore& store) : store_(store) {}

    const QString& folded(const std::optional<QUuid>& id) {
        const QUuid key = id.value_or(QUuid());
        auto found = names_.constFind(key);
        if (found == names_.constEnd()) found = names_.insert(key, HistorySearchTexts::folded(store_.voiceName(id)));
        return *found;
    }

private:
    const StudioStore& store_;
    QHash<QUuid, QString> names_;
};

// The local day of a time as toLocalTime() gives it, from one look-up of the zone: converting each time to local
// time reads the zone's file again, so an offset is kept for as long as the zone keeps it.
class LocalDays {
public:
    QDate of(const QDateTime& time) {
        if (!time.isValid()) return {};
        const qint64 ms = time.toMSecsSinceEpoch();
        if (ms < from_ || ms >= until_) lookUp(time);
        constexpr qint64 msPerDay = 86'400'000;
        constexpr qint64 unixEpochDay = 2'440'588;
        const qint64 local = ms + offsetMs_;
        return QDate::fromJulianDay(unixEpochDay + (local >= 0 ? local / msPerDay : (local + 1) / msPerDay - 1));
    }

private:
    // The offset at that time and the span around it in which the zone keeps it.
    void lookUp(const QDateTime& time) {
        offsetMs_ = qint64(zone_.offsetFromUtc(time)) * 1000;
        if (!zone_.hasTransitions()) {
            from_ = time.toMSecsSinceEpoch();
            until_ = from_ + 1;
            return;
        }
        const QTimeZone::OffsetData since = zone_.previousTransition(time.addMSecs(1));
        const QTimeZone::OffsetData next = zone_.nextTransition(time);
        from_ = since.atUtc.isValid() ? since.atUtc.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
        until_ = next.atUtc.isValid() ? next.atUtc.toMSecsSinceEpoch() : std::numeric_limits<qint64>::max();
    }

    const QTimeZone zone_ = QTimeZone::systemTimeZone();
    qint64 offsetMs_ = 0;
    qint64 from_ = 0;
    qint64 until_ = 0;
};

}  // namespace

std::vector<std::uint32_t> HistoryFilter::apply(const StudioStore& store, const std::vector<HistoryEntry>& entries,
                                                const HistorySearchTexts& texts) const {
    std::vector<std::uint32_t> all(entries.size());
    std::iota(all.begin(), all.end(), 0u);
    return apply(store, entries, texts, all);
}

std::vector<std::uint32_t> HistoryFilter::apply(const StudioStore& store, const std::vector<HistoryEntry>& entries,
                                                const HistorySearchTexts& texts,
                                                const std::vector<std::uint32_t>& among) const {
    const QString trimmed = search.trimmed();
    const QString query = HistorySearchTexts::folded(trimmed);
    VoiceNames voices(store);
    std::vector<std::uint32_t> kept;
    kept.reserve(among.size());
    for (const std::uint32_t position : among) {
        const HistoryEntry& entry = entries[position];
        if (project && *project != entry.projectID) continue;
        if (starredOnly && !entry.take.favorite.value_or(false)) continue;
        if (!trimmed.isEmpty() && !texts.found(position, query) &&
            !HistorySearchTexts::holds(voices.folded(entry.take.voiceID), query)) {
            continue;
        }
        kept.push_back(position);
    }
    return kept;
}

// Letter case is folded one letter for one, so a text holding the longer search holds the shorter one.
bool HistoryFilter::narrows(const HistoryFilter& other) const {
    const QString shorter = other.search.trimmed();
    return project == other.project && starredOnly == other.starredOnly && !shorter.isEmpty() &&
           search.trimmed().contains(shorter, Qt::CaseInsensitive);
}

std::vector<QDate> localDays(const std::vector<HistoryEntry>& entries) {
    LocalDays local;
    std::vector<QDate> days;
    days.reserve(entries.size());
    for (const HistoryEntry& entry : entries) days.push_back(local.of(entry.take.created));
    return days;
}

std::vector<HistoryDay> groupByDay(const std::vector<QDate>& dayOf, const std::vector<std::uint32_t>& positions) {
    std::vector<HistoryDay> days;
    QHash<QDate, std::size_t> dayAt;
    for (const std::uint32_t position : positions) {
        const QDate day = dayOf[position];
        std::size_t at = days.size();
        // Newest first, an entry mostly belongs to the day before it.
        if (!days.empty() && days.back().day == day) {
            at = days.size() - 1;
        } else if (const auto found = dayAt.constFind(day); found != dayAt.constEnd()) {
            at = *found;
        } else {
            dayAt.insert(day, at);
            days.push_back({day, {}});
        }
        days[at].entries.push_back(position);
    }
    std::stable_sort(days.begin(), days.end(), [](const HistoryDay& a, const HistoryDay& b) { return a.day > b.day; });
    return days;
}

QString dayLabel(const QDate& day, const QDate& today) {
    if (day == today) return QStringLiteral("TODAY");
    if (day == today.addDays(-1)) return QStringLiteral("YESTERDAY");
    return QLocale().toString(day, QLocale::LongFormat).toUpper();
}
