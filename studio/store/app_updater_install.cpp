/*
 * Carries a verified archive to the point where a detached helper takes over. installAndRelaunch()
 * has the archive checked again and unpacked off the main thread; back on the main thread,
 * staged() asks the quit question and launchHelper() writes the script, saves the store, starts
 * the script and quits. staging_ is set while the worker runs, which holds off both a second
 * installation and a new download. Once a staging folder has been handed over, each path that does
 * not start the helper removes it.
 */
#include <QProcess>
#include <stdexcept>

#include "store/app_updater.h"
#include "store/archive_verification.h"
#include "store/background_task.h"
#include "store/failure.h"
#include "store/install_root.h"
#include "store/studio_store.h"
#include "store/tree_removal.h"
#include "store/update_files.h"
#include "store/update_helper.h"
#include "store/update_staging.h"
#include "store/update_url.h"

namespace {

// The staging folder, or else the reason the archive cannot be installed.
struct Unpacked {
    std::optional<QString> staging;
    QString failure;
};

// Runs off the main thread, so it takes all it needs as arguments and touches no member of the
// updater. An exception becomes the failure text and leaves staging empty, which is how the caller
// tells the two outcomes apart.
Unpacked unpack(const QString& archive, const AppUpdateInfo& release, const QString& installRoot,
                const std::shared_ptr<SystemInfo>& system) {
    Unpacked result;
    const std::optional<QString> failure = failureOf([&] {
        // The archive lay in a folder the user can write to since it was verified.
        if (!ArchiveVerification::matches(archive, release)) {
            throw std::runtime_error(ArchiveVerification::mismatchText.toStdString());
        }
        result.staging = UpdateStaging::unpack(archive, release, installRoot, *system);
    });
    result.failure = failure.value_or(QString());
    return result;
}

}  // namespace

void AppUpdater::installAndRelaunch() {
    const UpdateStatus::Downloaded* downloaded = status_.as<UpdateStatus::Downloaded>();
    if (!downloaded || staging_) return;
    if (!InstallRoot::updatable(installRoot_)) {
        // The result is dropped on purpose: a log that cannot be written must not keep the archive
        // from being shown.
        failureOf([] {
            UpdateFiles::appendLog(UpdateFiles::folder(), QStringLiteral("Target is not directly writable. Revealing "
                                                                         "the archive in the file manager."));
        });
        platform_.services->reveal(downloaded->fileURL);
        // downloaded points into status_, which this call replaces. The path is copied into the
        // message first, and the pointer must not be used afterwards.
        setStatus(UpdateStatus{UpdateStatus::Failed{
            QStringLiteral("This installation cannot be updated in place. The verified update is in ") +
            downloaded->fileURL + u'.'}});
        return;
    }
    staging_ = true;
    BackgroundTask::applyOnMainThread<void>(
        this,
        [archive = downloaded->fileURL, release = downloaded->info, root = installRoot_, system = platform_.system] {
            return unpack(archive, release, root, system);
        },
        [this, snapshot = *downloaded](const Unpacked& result) {
            // Cleared on both outcomes, before anything else, so that a later attempt is possible.
            staging_ = false;
            if (!result.staging) {
                installFailed(result.failure, snapshot.fileURL);
                return;
            }
            staged(snapshot, *result.staging);
        });
}

// The quit question comes once the archive has passed every check, and is followed at once by the quit. Refused, the
// studio keeps the verified archive on offer.
void AppUpdater::staged(const UpdateStatus::Downloaded& downloaded, const QString& staging) {
    // The status can change during unpacking, for instance through a check the user starts. The
    // question is therefore put only if the very same archive is still on offer. A refusal leaves
    // the status as it was, so the installation can be started again.
    if (status_ != UpdateStatus{downloaded} || !mayQuit_ || !mayQuit_()) {
        TreeRemoval::remove(staging);
        return;
    }
    launchHelper(downloaded, staging);
}

void AppUpdater::launchHelper(const UpdateStatus::Downloaded& downloaded, const QString& staging) {
    const QString folder = UpdateFiles::folder();
    QString script;
    const UpdateHelper::Plan plan{processToReplace_, installRoot_, staging, UpdateFiles::logFile(folder),
                                  helperWaitLimit_};
    // Nothing irreversible has happened yet: if the log or the script cannot be written, the
    // studio keeps running and no helper starts.
    if (const auto failure = failureOf([&] {
            // Also makes the log private before the helper appends to it.
            UpdateFiles::appendLog(folder, QStringLiteral("Installing version %1 (build %2)")
                                               .arg(downloaded.info.version)
                                               .arg(downloaded.info.build));
            script = UpdateHelper::write(folder, plan);
        })) {
        TreeRemoval::remove(staging);
        installFailed(*failure, downloaded.fileURL);
        return;
    }
    // From here checkIfDue() starts no background check, which would overwrite this status.
    setStatus(UpdateStatus{UpdateStatus::Installing{}});
    // Saved before the helper starts, because the quit follows directly.
    if (store_) store_->save(true);
    QProcess helper;
    helper.setProgram(QStringLiteral("/bin/bash"));
    // The path is handed over as one argument, so spaces in it do no harm.
    helper.setArguments({script});
    helper.setStandardInputFile(QProcess::nullDevice());
    helper.setStandardOutputFile(plan.log, QIODevice::Append);
    helper.setStandardErrorFile(plan.log, QIODevice::Append);
    // A detached process outlives both the local QProcess and the studio, which the helper needs
    // since it waits for the studio to end.
    if (!helper.startDetached()) {
        TreeRemoval::remove(staging);
        installFailed(helper.errorString(), downloaded.fileURL);
        return;
    }
    // Only reached with the helper running; quitting earlier would leave nobody to swap the trees.
    if (quit_) quit_();
}

// Also reports failures from checking and unpacking. The status is no longer Downloaded
// afterwards, so installAndRelaunch() does nothing until an archive is verified again; revealing
// the file lets the user go on by hand. The strings must not belong to status_, which is replaced
// before archive is used.
void AppUpdater::installFailed(const QString& reason, const QString& archive) {
    setStatus(UpdateStatus{UpdateStatus::Failed{QStringLiteral("Installation helper could not be launched: ") + reason}});
    platform_.services->reveal(archive);
}

void AppUpdater::openInstallerDMG() {
    if (const UpdateStatus::Downloaded* downloaded = status_.as<UpdateStatus::Downloaded>()) {
        platform_.services->reveal(downloaded->fileURL);
        return;
    }
    if (!updateInfo_) return;
    const std::optional<QUrl> url = UpdateUrl::parse(updateInfo_->dmgUrl);
    // An address with another scheme is silently ignored.
    if (url && url->scheme() == QStringLiteral("https")) platform_.services->openUrl(*url);
}
