/*
 * Formats seconds by first reducing them to a whole count, capped at the largest qint64 so that
 * the conversion stays defined.
 */
#include "model/duration_text.h"

#include <cmath>
#include <limits>

namespace {

// Beyond this a double no longer converts to a 64-bit count of seconds.
constexpr double kLargestSeconds = 9.2e18;

}  // namespace

QString shortDuration(double seconds) {
    // NaN fails both comparisons below and stays 0. 59.6 rounds to 60 and reads "1 min 0 s".
    qint64 whole = 0;
    if (seconds >= kLargestSeconds) {
        whole = std::numeric_limits<qint64>::max();
    } else if (seconds > 0) {
        whole = std::llround(seconds);
    }
    if (whole < 60) return QStringLiteral("%1 s").arg(whole);
    return QStringLiteral("%1 min %2 s").arg(whole / 60).arg(whole % 60);
}

QString durationLabel(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) return QStringLiteral("0:00");
    // The cast truncates: 59.9 gives "0:59", and 3725 gives "62:05".
    const qint64 whole = seconds >= kLargestSeconds ? std::numeric_limits<qint64>::max() : qint64(seconds);
    return QString::asprintf("%lld:%02lld", static_cast<long long>(whole / 60), static_cast<long long>(whole % 60));
}
