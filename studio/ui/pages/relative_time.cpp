/*
 * Tries the units from largest to smallest and words the first that fits at least once, so the
 * table's order matters.
 */
#include "ui/pages/relative_time.h"

#include <array>
#include <cstdlib>

namespace {

struct Unit {
    qint64 seconds;
    const char* name;
};

constexpr std::array<Unit, 5> units{{{365 * 86400, "year"}, {30 * 86400, "month"}, {86400, "day"},
                                     {3600, "hour"}, {60, "minute"}}};

}  // namespace

QString relativeTime(const QDateTime& then, const QDateTime& now) {
    const qint64 distance = then.secsTo(now);
    // 5400 seconds give "1 hour ago", the rest being dropped; -7200 gives "in 2 hours". An invalid
    // date makes secsTo() return 0, hence "just now".
    for (const Unit& unit : units) {
        const qint64 count = std::llabs(distance) / unit.seconds;
        if (count == 0) continue;
        const QString amount = QStringLiteral("%1 %2%3").arg(count).arg(QLatin1String(unit.name),
                                                               count == 1 ? QString() : QStringLiteral("s"));
        return distance > 0 ? amount + QStringLiteral(" ago") : QStringLiteral("in ") + amount;
    }
    return QStringLiteral("just now");
}
