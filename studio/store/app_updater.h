// Finds, downloads, verifies and installs newer releases of the studio. Main thread only. The store owns one for its
// whole life; the checker keeps only a weak reference back to it.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <optional>

#include "store/app_update_info.h"
#include "store/studio_platform.h"
#include "store/update_status.h"

class QNetworkAccessManager;
class QNetworkReply;
class StudioStore;

class AppUpdater : public QObject {
    Q_OBJECT

public:
    // resources: the installed tree's share folder, whose Info.json holds the running version and build.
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

    bool hasUpdate() const;
    bool isDownloaded() const { return status_.is<UpdateStatus::Downloaded>(); }
    bool isDownloading() const { return status_.is<UpdateStatus::Downloading>(); }

    QString currentVersion() const;
    qint64 currentBuild() const;
    // $FENNIMAR_UPDATE_URL when it forms a valid URL, else defaultUpdateURL(); read at every use.
    QUrl updateURL() const;
    static const QUrl& defaultUpdateURL();
    // Whether the release is newer than the running version and build.
    bool isNewer(const QString& version, qint64 build) const;

    // Returns at once; the outcome arrives later on the main thread. Refused while downloading.
    void checkForUpdates(bool userInitiated = false);
    // A background check when automatic checks are on and the last one ended at least 15 minutes ago.
    void checkIfDue();
    // Three seconds from now, then every thirty minutes.
    void startPeriodicCheckTimer();

    void startDownload();
    void cancelDownload();
    void installAndRelaunch();
    void openInstallerDMG();

signals:
    // After each change of a published property, following its own signal.
    void changed();
    void statusChanged();
    void updateInfoChanged();
    void lastCheckDateChanged();

private:
    // The download's callbacks: progress in total bytes, the finished transfer's temporary file, and its end.
    void downloadProgressed(qint64 totalBytesWritten, qint64 totalBytesExpected);
    void downloadFinished(const QString& temporaryFile);
    void downloadCompleted(const std::optional<QString>& error, bool cancelled);

    UpdateStatus status_;
    std::optional<AppUpdateInfo> updateInfo_;
    std::optional<QDateTime> lastCheckDate_;
    QPointer<StudioStore> store_;
    QString resources_;
    StudioPlatform platform_;
    QPointer<QNetworkReply> downloadTask_;
    QNetworkAccessManager* urlSession_ = nullptr;
    std::optional<QDateTime> downloadStartTime_;
    QTimer periodicTask_;
};
