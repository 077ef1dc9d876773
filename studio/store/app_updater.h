// Finds, downloads, verifies and installs newer releases of the studio. Main thread only. The store owns one for its
// whole life; the checker keeps only a weak reference back to it.
#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "store/app_update_info.h"
#include "store/studio_platform.h"
#include "store/update_status.h"

class ArchiveDownload;
class QNetworkAccessManager;
class QNetworkReply;
class StudioStore;

class AppUpdater : public QObject {
    Q_OBJECT

public:
    // resources: the installed tree's share folder, whose Info.json holds the running version and build. Removes
    // what earlier updates left behind, checks whenever the application becomes active, and starts the periodic
    // checks.
    AppUpdater(StudioStore* store, QString resources, StudioPlatform platform, QObject* parent = nullptr);
    ~AppUpdater() override;

    const UpdateStatus& status() const { return status_; }
    const std::optional<AppUpdateInfo>& updateInfo() const { return updateInfo_; }
    const std::optional<QDateTime>& lastCheckDate() const { return lastCheckDate_; }
    // Written by the checker; the preview renderer sets them to draw the update sheet in its states.
    void setStatus(UpdateStatus status);
    void setUpdateInfo(std::optional<AppUpdateInfo> info);
    void setLastCheckDate(std::optional<QDateTime> date);

    void setStore(StudioStore* store);
    StudioStore* store() const { return store_; }

    // Seams. The tree an installation replaces; by default the one above the running executable.
    void setInstallRoot(QString root);
    // The process the helper waits for before it swaps the trees; by default the studio's own.
    void setProcessToReplace(qint64 pid);
    // mayQuit asks the quit question and answers whether the studio may quit; quit then quits. Without them the
    // quit counts as refused.
    void setQuitHandlers(std::function<bool()> mayQuit, std::function<void()> quit);
    // Restarts the periodic checks with these delays (3 s and 30 minutes by default).
    void setPeriodicDelays(std::chrono::milliseconds first, std::chrono::milliseconds interval);
    // How long the helper waits for the studio to end (60 s by default).
    void setHelperWaitLimit(std::chrono::milliseconds limit);
    // Authorities trusted beside the system's for the feed and the download.
    void setExtraAuthorities(QList<QSslCertificate> certificates);

    bool hasUpdate() const;
    bool isDownloaded() const { return status_.is<UpdateStatus::Downloaded>(); }
    bool isDownloading() const { return status_.is<UpdateStatus::Downloading>(); }

    QString currentVersion() const;
    qint64 currentBuild() const;
    // $FENNIMAR_UPDATE_URL when it passes the URL rule, else defaultUpdateURL(); read at every use.
    QUrl updateURL() const;
    static const QUrl& defaultUpdateURL();
    // Whether the release is newer than the running version and build.
    bool isNewer(const QString& version, qint64 build) const;

    // Returns at once; the outcome arrives later on the main thread. Refused while downloading.
    void checkForUpdates(bool userInitiated = false);
    // A background check when automatic checks are on, no verified archive waits for installation and the last
    // check ended at least 15 minutes ago.
    void checkIfDue();
    // Three seconds from now, then every thirty minutes.
    void startPeriodicCheckTimer();

    void startDownload();
    void cancelDownload();
    // Unpacks and checks the verified archive off the main thread, asks the quit question, and starts the helper
    // that swaps the installed tree once the studio has quit.
    void installAndRelaunch();
    // "Show Archive": reveals the verified archive, else opens an https download location in the browser.
    void openInstallerDMG();

signals:
    // After each change of a published property, following its own signal.
    void changed();
    void statusChanged();
    void updateInfoChanged();
    void lastCheckDateChanged();

private:
    void checkFinished(QNetworkReply& reply, bool userInitiated);
    void downloadProgressed(qint64 totalBytesWritten, qint64 totalBytesExpected);
    void downloadFinished(const std::optional<QString>& failure);
    void staged(const UpdateStatus::Downloaded& downloaded, const QString& staging);
    void launchHelper(const UpdateStatus::Downloaded& downloaded, const QString& staging);
    void installFailed(const QString& reason, const QString& archive);

    UpdateStatus status_;
    std::optional<AppUpdateInfo> updateInfo_;
    std::optional<QDateTime> lastCheckDate_;
    QPointer<StudioStore> store_;
    QString resources_;
    StudioPlatform platform_;
    QNetworkAccessManager* urlSession_ = nullptr;
    std::unique_ptr<ArchiveDownload> downloadTask_;
    std::optional<QDateTime> downloadStartTime_;
    // Counts downloads started or cancelled, so that a verification ending after a cancel changes nothing.
    quint64 downloadRun_ = 0;
    // Off-main-thread work under way: a started download or installation waits until it ends.
    bool verifying_ = false;
    bool staging_ = false;
    QTimer periodicTask_;
    std::chrono::milliseconds firstCheckDelay_{3000};
    std::chrono::milliseconds checkInterval_{1800 * 1000};
    QString installRoot_;
    qint64 processToReplace_;
    std::function<bool()> mayQuit_;
    std::function<void()> quit_;
    std::chrono::milliseconds helperWaitLimit_{60000};
    QList<QSslCertificate> extraAuthorities_;
};
