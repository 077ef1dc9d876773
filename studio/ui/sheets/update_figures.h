// The texts of the update sheet that are worked out from the update checker: version lines, release notes and the
// figures of a running download.
#pragma once

#include <QString>
#include <optional>

#include "store/app_update_info.h"
#include "store/update_status.h"

namespace UpdateFigures {

// "v1.2.0 (7)"; without a release "v (0)".
QString versionLine(const QString& version, qint64 build);
// Burmese notes for the Burmese interface when there are any, else the notes, even empty, else the fixed line.
QString notes(const std::optional<AppUpdateInfo>& info, const QString& language);
// The percentage, its fraction cut off: "45%".
QString percent(const UpdateStatus::Downloading& download);
// "5.0 MB / 10.0 MB" in mebibytes; the amount written alone while the transfer reports no total.
QString amount(const UpdateStatus::Downloading& download);
QString speed(const UpdateStatus::Downloading& download);

}  // namespace UpdateFigures
