#include "ui/kit/date_text.h"

#include <QLocale>

QString abbreviatedDateTime(const QDateTime& when) {
    const QLocale locale;
    const QDateTime local = when.toLocalTime();
    return locale.toString(local.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(", ") +
           locale.toString(local.time(), QLocale::ShortFormat);
}
