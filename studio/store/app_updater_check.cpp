#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <variant>

#include "model/json_codec.h"
#include "store/app_updater.h"
#include "store/automatic_update_checks.h"
#include "store/studio_store.h"
#include "store/update_feed.h"
#include "store/update_request.h"

namespace {

constexpr std::chrono::milliseconds feedTimeout{15000};
constexpr qint64 checkSpacingSeconds = 900;
// A feed describes one release in a few kilobytes; a larger body is not held in memory.
constexpr qint64 feedLimit = qint64(1) << 20;
constexpr const char* oversize = "fennimarOversizeFeed";

// Ends the reply once its body, announced or received, passes the limit; nothing of it is kept.
void limitFeed(QNetworkReply& reply) {
    QObject::connect(&reply, &QNetworkReply::downloadProgress, &reply, [&reply](qint64 received, qint64 total) {
        if (received <= feedLimit && total <= feedLimit) return;
        reply.setProperty(oversize, true);
        reply.abort();
    });
}

std::variant<AppUpdateInfo, QString> feedOutcome(QNetworkReply& reply) {
    if (reply.property(oversize).toBool()) return QStringLiteral("The update feed is larger than 1 MiB.");
    if (const std::optional<QString> failure = UpdateRequest::failure(reply)) return *failure;
    try {
        return UpdateFeed::decode(reply.readAll());
    } catch (const JsonDecodingError& error) {
        return QString::fromUtf8(error.what());
    }
}

}  // namespace

void AppUpdater::checkForUpdates(bool userInitiated) {
    if (isDownloading()) return;
    setStatus(UpdateStatus{UpdateStatus::Checking{}});
    QNetworkRequest request = UpdateRequest::make(updateURL(), currentVersion(), feedTimeout, extraAuthorities_);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply* reply = urlSession_->get(request);
    UpdateRequest::followRedirects(*reply);
    limitFeed(*reply);
    connect(reply, &QNetworkReply::finished, this, [this, reply, userInitiated] {
        reply->deleteLater();
        checkFinished(*reply, userInitiated);
    });
}

void AppUpdater::checkFinished(QNetworkReply& reply, bool userInitiated) {
    const std::variant<AppUpdateInfo, QString> outcome = feedOutcome(reply);
    setLastCheckDate(platform_.now());
    if (const QString* failure = std::get_if<QString>(&outcome)) {
        // A failed background check tells nobody, and a release already found stays on offer.
        if (userInitiated) {
            setStatus(UpdateStatus{UpdateStatus::Failed{*failure}});
        } else {
            setStatus(updateInfo_ ? UpdateStatus{UpdateStatus::UpdateAvailable{*updateInfo_}} : UpdateStatus{});
        }
        return;
    }
    const AppUpdateInfo& info = std::get<AppUpdateInfo>(outcome);
    if (isNewer(info.version, info.build)) {
        setUpdateInfo(info);
        setStatus(UpdateStatus{UpdateStatus::UpdateAvailable{info}});
        if (userInitiated && store_) store_->setUpdateVisible(true);
        return;
    }
    setUpdateInfo(std::nullopt);
    setStatus(UpdateStatus{UpdateStatus::UpToDate{}});
    if (userInitiated && store_) store_->showNotice(store_->tr(L10n::Key::upToDateNotice));
}

// A verified archive waiting for installation is kept: a background check would turn it back into an offer that
// must be downloaded again.
void AppUpdater::checkIfDue() {
    if (AutomaticUpdateChecks::suppressed()) return;
    if (!store_ || !store_->workspace().effectiveAutoCheckUpdates()) return;
    if (isDownloaded() || status_.is<UpdateStatus::Installing>()) return;
    if (!lastCheckDate_ || lastCheckDate_->secsTo(platform_.now()) >= checkSpacingSeconds) checkForUpdates(false);
}

void AppUpdater::startPeriodicCheckTimer() {
    periodicTask_.stop();
    periodicTask_.setInterval(firstCheckDelay_);
    periodicTask_.start();
}
