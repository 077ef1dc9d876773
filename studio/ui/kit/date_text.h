// Dates as the lists of takes and exports show them.
#pragma once

#include <QDateTime>
#include <QString>

// An abbreviated date and a short time in the user's locale, such as "Mar 1, 2025, 9:30 AM".
QString abbreviatedDateTime(const QDateTime& when);
