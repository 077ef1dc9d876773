#include "store/app_updater.h"

#include "store/studio_store.h"

AppUpdater::AppUpdater(StudioStore* store, QString resources, StudioPlatform platform, QObject* parent)
    : QObject(parent), store_(store), resources_(std::move(resources)), platform_(std::move(platform)) {}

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

bool AppUpdater::hasUpdate() const {
    return status_.is<UpdateStatus::UpdateAvailable>() || status_.is<UpdateStatus::Downloading>() ||
           status_.is<UpdateStatus::Downloaded>();
}
