#include "store/failure.h"
#include "store/studio_store.h"

void StudioStore::save(bool immediate) {
    if (readOnly_) return;
    saveTask_.stop();
    if (immediate) {
        persist();
        return;
    }
    publish(saving_, true, &StudioStore::savingChanged);
    saveTask_.start();
}

void StudioStore::persist() {
    const auto failure = failureOf([&] { library_.save(workspace_); });
    publish(saving_, false, &StudioStore::savingChanged);
    if (failure) {
        setAlert(QStringLiteral("Could not save your changes: ") + *failure +
                 QStringLiteral(". Keep the app open and free some disk space."));
    }
}

void StudioStore::shutdown() {
    saveTask_.stop();
    // The job stays running in the file; the next start marks it interrupted.
    if (activeControl_) activeControl_->cancel();
    if (!readOnly_) persist();
    player_.stop();
}
