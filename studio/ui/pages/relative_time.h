// How long ago a time was, in English words, as the project cards show a change: "5 minutes ago", "in 2 hours".
#pragma once

#include <QDateTime>
#include <QString>

// The largest whole unit of the distance (minutes, hours, days, months of 30 days, years of 365 days); under a
// minute either way, "just now".
QString relativeTime(const QDateTime& then, const QDateTime& now);
