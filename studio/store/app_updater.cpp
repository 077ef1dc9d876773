/*
 * Keeps the state the updater publishes and sets off its background checks. Each published
 * property is stored before its own signal and then changed() go out, so a slot that reads the
 * property back gets the new value. The constructor clears leftovers, then routes both application
 * activation and the periodic timer to checkIfDue(), which decides whether a request is really
 * sent. The version and build getters read from the resources folder, and the other setters only
 * alter what later steps will use.
 */
#include "store/app_updater.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QNetworkAccessManager>

#include "store/archive_download.h"
#include "store/bundle_info.h"
#include "store/install_root.h"
#include "store/release_version.h"
#include "store/studio_store.h"
#include "store/update_cleanup.h"
#include "store/update_files.h"
#include "store/update_url.h"

AppUpdater::AppUpdater(StudioStore* store, QString resources, StudioPlatform platform, QObject* parent)
    : QObject(parent),
      store_(store),
      resources_(std::move(resources)),
      platform_(std::move(platform)),
      urlSession_(new QNetworkAccessManager(this)),
      installRoot_(InstallRoot::running()),
      processToReplace_(QCoreApplication::applicationPid()) {
    // currentVersion() reads resources_, so this must stay in the body, after the initializers. It
    // works on the default root, because setInstallRoot() can only be called later.
    UpdateCleanup::removeLeftovers(UpdateFiles::folder(), installRoot_, currentVersion());
    // Without a GUI application there is no activation signal, and the timer alone sets off
    // background checks.
    if (qGuiApp) {
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) checkIfDue();
        });
    }
    connect(&periodicTask_, &QTimer::timeout, this, [this] {
        // The timer repeats, so the short first delay has to be replaced at the first timeout.
        // With the defaults it fires about 3 s after the start, then 1803 s, then 3603 s.
        periodicTask_.setInterval(checkInterval_);
        checkIfDue();
    });
    startPeriodicCheckTimer();
}

AppUpdater::~AppUpdater() = default;

void AppUpdater::setStatus(UpdateStatus status) {
    status_ = std::move(status);
    emit statusChanged();
    emit changed();
}

void AppUpdater::setUpdateInfo(std::optional<AppUpdateInfo> info) {
    updateInfo_ = std::move(info);
    emit updateInfoChanged();
    emit changed();
}

void AppUpdater::setLastCheckDate(std::optional<QDateTime> date) {
    lastCheckDate_ = std::move(date);
    emit lastCheckDateChanged();
    emit changed();
}

void AppUpdater::setStore(StudioStore* store) { store_ = store; }

void AppUpdater::setInstallRoot(QString root) { installRoot_ = QDir::cleanPath(root); }

void AppUpdater::setProcessToReplace(qint64 pid) { processToReplace_ = pid; }

void AppUpdater::setQuitHandlers(std::function<bool()> mayQuit, std::function<void()> quit) {
    mayQuit_ = std::move(mayQuit);
    quit_ = std::move(quit);
}

void AppUpdater::setPeriodicDelays(std::chrono::milliseconds first, std::chrono::milliseconds interval) {
    firstCheckDelay_ = first;
    checkInterval_ = interval;
    // Restarting makes the new first delay count from now; otherwise a timer already on the long
    // interval would run that out first.
    startPeriodicCheckTimer();
}

void AppUpdater::setHelperWaitLimit(std::chrono::milliseconds limit) { helperWaitLimit_ = limit; }

void AppUpdater::setExtraAuthorities(QList<QSslCertificate> certificates) {
    extraAuthorities_ = std::move(certificates);
    // Open connections keep the authorities they were made with.
    urlSession_->clearConnectionCache();
}

// Goes by the status alone: while checking, installing or after a failure the answer is false,
// even if updateInfo_ still holds a release.
bool AppUpdater::hasUpdate() const {
    return status_.is<UpdateStatus::UpdateAvailable>() || status_.is<UpdateStatus::Downloading>() ||
           status_.is<UpdateStatus::Downloaded>();
}

QString AppUpdater::currentVersion() const { return BundleInfo::shortVersion(resources_); }

qint64 AppUpdater::currentBuild() const { return BundleInfo::build(resources_); }

QUrl AppUpdater::updateURL() const { return UpdateUrl::feed(); }

const QUrl& AppUpdater::defaultUpdateURL() { return UpdateUrl::builtInFeed(); }

bool AppUpdater::isNewer(const QString& version, qint64 build) const {
    return ReleaseVersion::isNewer(version, build, currentVersion(), currentBuild());
}
