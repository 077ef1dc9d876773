/*
 * Formats the update checker's values for display. The functions keep no state, so the same
 * arguments give the same text.
 */
#include "ui/sheets/update_figures.h"

#include "ui/kit/whole_number.h"

namespace UpdateFigures {

namespace {

// Divides by 1,048,576, so 5,242,880 bytes give 5.0.
double mebibytes(qint64 bytes) { return double(bytes) / double(1 << 20); }

}  // namespace

QString versionLine(const QString& version, qint64 build) { return QStringLiteral("v%1 (%2)").arg(version).arg(build); }

QString notes(const std::optional<AppUpdateInfo>& info, const QString& language) {
    // Missing and empty Burmese notes both fall through to the general ones.
    if (info && language == QLatin1String("my") && info->notesBurmese && !info->notesBurmese->isEmpty()) {
        return *info->notesBurmese;
    }
    if (info && info->notes) return *info->notes;
    return QStringLiteral("• Performance improvements and bug fixes.");
}

QString percent(const UpdateStatus::Downloading& download) {
    // Cutting off keeps 100% from showing early: a progress of 0.999 gives 99%.
    return QString::number(wholeNumber(download.progress * 100, Rounding::towardZero)) + u'%';
}

QString amount(const UpdateStatus::Downloading& download) {
    if (download.totalBytes <= 0) return QString::asprintf("%.1f MB", mebibytes(download.bytesWritten));
    return QString::asprintf("%.1f MB / %.1f MB", mebibytes(download.bytesWritten), mebibytes(download.totalBytes));
}

QString speed(const UpdateStatus::Downloading& download) {
    return QString::asprintf("%.1f MB/s", download.speedMBps);
}

}  // namespace UpdateFigures
