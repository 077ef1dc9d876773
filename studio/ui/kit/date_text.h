// Dates as the lists of takes and exports show them.
#pragma once

#include <QDateTime>
#include <QString>

#include <QLocale>

// The locale's date format with abbreviated month names and no weekday, in the locale's order.
QString mediumDateFormat(const QLocale& locale);
// An abbreviated date and a short time in the user's locale, such as "Mar 1, 2025, 9:30 AM".
QString abbreviatedDateTime(const QDateTime& when);
