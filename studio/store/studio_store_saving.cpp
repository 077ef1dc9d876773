#include "store/failure.h"
#include "store/studio_store.h"

void StudioStore::save(bool immediate) {
    if (readOnly_) return;
    saveTask_.stop();
    if (immediate) {
        persist();
        return;
    }
    if (!saving_) publish(saving_, true, &StudioStore::savingChanged);
    saveTask_.start();
    if (!saveCeiling_.isActive()) saveCeiling_.start();
}

// The copy shares the takes, the bulk of a large workspace, so the main thread hands it over at once.
void StudioStore::persist() {
    saveTask_.stop();
    saveCeiling_.stop();
    ++savesAsked_;
    if (!saving_) publish(saving_, true, &StudioStore::savingChanged);
    saver_->post(workspace_);
}

void StudioStore::collectSaves() {
    for (const SaveThread::Outcome& failure : saver_->takeOutcomes()) {
        ++savesEnded_;
        if (failure) {
            setAlert(QStringLiteral("Could not save your changes: ") + *failure +
                     QStringLiteral(". Keep the app open and free some disk space."));
        }
    }
    if (saving_ && savesEnded_ == savesAsked_ && !saveTask_.isActive()) {
        publish(saving_, false, &StudioStore::savingChanged);
    }
}

void StudioStore::waitForSaves() {
    saver_->wait();
    collectSaves();
}

void StudioStore::shutdown() {
    saveTask_.stop();
    saveCeiling_.stop();
    // The job stays running in the file; the next start marks it interrupted.
    if (activeControl_) activeControl_->cancel();
    if (!readOnly_) persist();
    waitForSaves();
    player_.stop();
}
