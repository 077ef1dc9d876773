/*
 * Sets up the store with its timers and two threads, shuts the worker down in order, and carries
 * state changes to listeners. Workspace edits go through editWorkspace, which emits
 * workspaceChanged() at once and changed() later from the event loop. The page, messages, engine
 * state and visibility flags each hand a field, a new value and a signal to publish(). Ended saves
 * come back from the save thread as a queued call to collectSaves, which therefore runs on the
 * store's own thread.
 */
#include "store/studio_store.h"

// The parameters are moved from, so later initialisers read the members instead; platform_,
// library_ and assets_ must therefore be declared before the members built from them.
StudioStore::StudioStore(LocalLibrary library, EngineAssets assets, StudioPlatform platform, LibraryAccess access)
    : platform_(std::move(platform)),
      library_(std::move(library)),
      assets_(std::move(assets)),
      player_(platform_.audioOutput, platform_.playerTimers),
      updater_(nullptr, assets_.resources, platform_),
      saver_(std::make_unique<SaveThread>(
          library_, [this] { QMetaObject::invokeMethod(this, &StudioStore::collectSaves, Qt::QueuedConnection); })),
      worker_(std::make_unique<SerialWorker>()) {
    // A coarse timer may fire up to 5 % early; the write comes no sooner than half a second after the last request.
    for (QTimer* timer : {&saveTask_, &saveCeiling_}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        // Both timers lead to the same persist(), whichever runs out first.
        connect(timer, &QTimer::timeout, this, &StudioStore::persist);
    }
    saveTask_.setInterval(500);
    // Continuous typing restarts the debounce for ever; at most this much of it can be lost.
    saveCeiling_.setInterval(2000);
    // Runs last, when the timers are connected and both threads exist.
    startUp(access);
}

std::unique_ptr<AudioPlayer> StudioStore::makePlayer(QObject* parent) const {
    return std::make_unique<AudioPlayer>(platform_.audioOutput, platform_.playerTimers, parent);
}

std::unique_ptr<VoiceRecorder> StudioStore::makeRecorder(QObject* parent) const {
    return std::make_unique<VoiceRecorder>(platform_.audioInput, platform_.recorderTimers, parent);
}

StudioStore::~StudioStore() {
    // Nothing queued may start once the running job is cancelled; the cancel stops the engine the worker may be
    // waiting for, so the join below ends within the kill delay.
    worker_->close();
    if (activeControl_) activeControl_->cancel();
    // Joined here rather than during member destruction, so a running item ends while the store's
    // other members still exist.
    worker_.reset();
}

void StudioStore::notifyChanged() {
    // Ten edits before the event loop runs again give ten workspaceChanged() signals but one
    // changed().
    if (changePending_) return;
    changePending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the signal, so an edit made by a listener of changed() queues another
            // one instead of being swallowed.
            changePending_ = false;
            emit changed();
        },
        Qt::QueuedConnection);
}

void StudioStore::editWorkspace(const std::function<void(Workspace&)>& edit) {
    edit(workspace_);
    // Comes before the signal, so a listener that reads the history at once gets the refreshed
    // list.
    history_.invalidate();
    emit workspaceChanged();
    notifyChanged();
}

void StudioStore::setPage(AppPage page) { publish(page_, page, &StudioStore::pageChanged); }
void StudioStore::setAlert(std::optional<QString> alert) {
    publish(alert_, std::move(alert), &StudioStore::alertChanged);
}
void StudioStore::setNotice(std::optional<QString> notice) {
    publish(notice_, std::move(notice), &StudioStore::noticeChanged);
}
void StudioStore::showAlert(const QString& sentence) { setAlert(sentence); }
void StudioStore::showNotice(const QString& sentence) { setNotice(sentence); }
void StudioStore::dismissAlert() {
    // With no alert set, publish() is not called at all.
    if (alert_) setAlert(std::nullopt);
}
void StudioStore::dismissNotice() {
    if (notice_) setNotice(std::nullopt);
}
std::optional<QString> StudioStore::takeAlert() {
    // Copied first, because dismissing clears alert_. A second call returns nothing unless a new
    // alert was set in between.
    std::optional<QString> alert = alert_;
    dismissAlert();
    return alert;
}
void StudioStore::setEngineReady(bool ready) { publish(engineReady_, ready, &StudioStore::engineReadyChanged); }
void StudioStore::setEngineChecking(bool checking) {
    publish(engineChecking_, checking, &StudioStore::engineCheckingChanged);
}
void StudioStore::setEngineMessage(QString message) {
    publish(engineMessage_, std::move(message), &StudioStore::engineMessageChanged);
}
void StudioStore::setSetupVisible(bool visible) { publish(setupVisible_, visible, &StudioStore::setupVisibleChanged); }
void StudioStore::setQueueVisible(bool visible) { publish(queueVisible_, visible, &StudioStore::queueVisibleChanged); }
void StudioStore::setVoiceWizardVisible(bool visible) {
    publish(voiceWizardVisible_, visible, &StudioStore::voiceWizardVisibleChanged);
}
void StudioStore::setExportVisible(bool visible) {
    publish(exportVisible_, visible, &StudioStore::exportVisibleChanged);
}
void StudioStore::setNewProjectVisible(bool visible) {
    publish(newProjectVisible_, visible, &StudioStore::newProjectVisibleChanged);
}
void StudioStore::setLanguagePickerVisible(bool visible) {
    publish(languagePickerVisible_, visible, &StudioStore::languagePickerVisibleChanged);
}
void StudioStore::setDictionaryVisible(bool visible) {
    publish(dictionaryVisible_, visible, &StudioStore::dictionaryVisibleChanged);
}
void StudioStore::setPresetsVisible(bool visible) {
    publish(presetsVisible_, visible, &StudioStore::presetsVisibleChanged);
}
void StudioStore::setUpdateVisible(bool visible) {
    publish(updateVisible_, visible, &StudioStore::updateVisibleChanged);
}
void StudioStore::setShowPlaybackBar(bool show) {
    publish(showPlaybackBar_, show, &StudioStore::showPlaybackBarChanged);
}
