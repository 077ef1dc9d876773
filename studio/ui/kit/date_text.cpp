#include "ui/kit/date_text.h"

#include <QLocale>
#include <QRegularExpression>

// Qt has no medium date format; the locale's long one without its weekday and with abbreviated month names keeps the
// locale's order of day, month and year ("Mar 1, 2025", "1. März 2025", "2025年3月1日").
QString mediumDateFormat(const QLocale& locale) {
    // The weekday opens or closes a long date, with the separator that joins it to the rest.
    static const QRegularExpression weekday(QStringLiteral("^dddd[\\s,.]*|[\\s,]*dddd$"));
    return locale.dateFormat(QLocale::LongFormat)
        .trimmed()
        .remove(weekday)
        .replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
}

QString abbreviatedDateTime(const QDateTime& when) {
    const QLocale locale;
    const QDateTime local = when.toLocalTime();
    return locale.toString(local.date(), mediumDateFormat(locale)) + QStringLiteral(", ") +
           locale.toString(local.time(), QLocale::ShortFormat);
}
