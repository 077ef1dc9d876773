/*
 * Takes a release from offer to verified archive. startDownload() creates an ArchiveDownload that
 * fills a part file, and its signals drive downloadProgressed() and downloadFinished(). A complete
 * part file is then checked off the main thread, and the continuation publishes Downloaded or
 * Failed. downloadRun_ ties that continuation to the download it belongs to, while verifying_
 * keeps a new download away from the files being read.
 */
#include <QFile>
#include <QNetworkAccessManager>

#include "store/app_updater.h"
#include "store/archive_download.h"
#include "store/archive_verification.h"
#include "store/background_task.h"
#include "store/studio_store.h"
#include "store/update_files.h"
#include "store/update_request.h"
#include "store/update_url.h"

namespace {

constexpr std::chrono::milliseconds downloadStallTimeout{60000};
// One hour for the whole transfer, however steadily bytes arrive.
constexpr std::chrono::milliseconds downloadDeadline{3600 * 1000};
// The most a feed without a size can make the studio store.
constexpr qint64 sizeLimitWithoutSize = qint64(8) << 30;

}  // namespace

// Ignored while a finished download is being verified or an installation unpacks: both read the files a new
// download would replace.
void AppUpdater::startDownload() {
    if (!updateInfo_ || verifying_ || staging_) return;
    const std::optional<QUrl> url = UpdateUrl::parse(updateInfo_->dmgUrl);
    if (!url) return;
    // Destroying a running download deletes its part file, which has the same path when the
    // version is the same, so the old one must go before its successor exists.
    downloadTask_.reset();
    ++downloadRun_;
    downloadStartTime_ = platform_.now();
    const QString part = UpdateFiles::folder() + u'/' + UpdateFiles::archiveName(updateInfo_->version) +
                         UpdateFiles::partSuffix.toString();
    setStatus(UpdateStatus{UpdateStatus::Downloading{0, 0, updateInfo_->dmgSize.value_or(0), 0}});
    downloadTask_ = std::make_unique<ArchiveDownload>(
        *urlSession_, UpdateRequest::make(*url, currentVersion(), downloadStallTimeout, extraAuthorities_), part,
        updateInfo_->dmgSize.value_or(sizeLimitWithoutSize), downloadDeadline);
    connect(downloadTask_.get(), &ArchiveDownload::progressed, this, &AppUpdater::downloadProgressed);
    connect(downloadTask_.get(), &ArchiveDownload::finished, this, &AppUpdater::downloadFinished);
}

// A verification already under way is not interrupted: the new run number makes its result be
// ignored, and verifying_ stays set until it ends.
void AppUpdater::cancelDownload() {
    downloadTask_.reset();
    ++downloadRun_;
    setStatus(updateInfo_ ? UpdateStatus{UpdateStatus::UpdateAvailable{*updateInfo_}} : UpdateStatus{});
}

void AppUpdater::downloadProgressed(qint64 totalBytesWritten, qint64 totalBytesExpected) {
    // The speed is the average since the start in MiB per second: 52428800 bytes after 10 s give
    // 50 / 10 = 5.0. With no time elapsed it is 0 rather than a division by zero.
    const double elapsed = downloadStartTime_ ? double(downloadStartTime_->msecsTo(platform_.now())) / 1000.0 : 1.0;
    const double speed = elapsed > 0 ? double(totalBytesWritten) / double(1 << 20) / elapsed : 0.0;
    // An unknown total arrives as a negative number and leaves the progress at 0.
    const double progress = totalBytesExpected >= 1 ? double(totalBytesWritten) / double(totalBytesExpected) : 0.0;
    setStatus(UpdateStatus{UpdateStatus::Downloading{progress, totalBytesWritten, totalBytesExpected, speed}});
}

void AppUpdater::downloadFinished(const std::optional<QString>& failure) {
    // The download object is still emitting this signal, so it must not be destroyed here. It has
    // already let go of its reply, so destroying it later leaves the part file alone.
    const QString part = downloadTask_->partFile();
    if (failure) {
        setStatus(UpdateStatus{UpdateStatus::Failed{*failure}});
        return;
    }
    if (!updateInfo_) {
        QFile::remove(part);
        setStatus(UpdateStatus{UpdateStatus::Failed{QStringLiteral("No update information available")}});
        return;
    }
    verifying_ = true;
    // The worker gets copies, since updateInfo_ may change on the main thread meanwhile.
    const AppUpdateInfo info = *updateInfo_;
    const QString archive = UpdateFiles::folder() + u'/' + UpdateFiles::archiveName(info.version);
    // The continuation is dropped when the checker goes first.
    BackgroundTask::applyOnMainThread<void>(
        this, [part, info, archive] { return ArchiveVerification::accept(part, info, archive); },
        [this, run = downloadRun_, info, archive](const std::optional<QString>& failure) {
            // Cleared before the run is compared; otherwise a cancelled verification would block
            // startDownload() for good.
            verifying_ = false;
            if (run != downloadRun_) return;
            setStatus(failure ? UpdateStatus{UpdateStatus::Failed{*failure}}
                              : UpdateStatus{UpdateStatus::Downloaded{archive, info}});
        });
}
