/*
 * Decides whether the studio may quit and shuts the store down when it may. requestQuit() turns
 * away a request that arrives while another is being decided, runs the checks in shouldTerminate()
 * and emits terminating() once they pass. The store and window sit in QPointers, which read as
 * null after the object is destroyed.
 */
#include "ui/window/app_delegate.h"

#include <QScopedValueRollback>
#include <QWidget>

#include "store/studio_store.h"
#include "ui/kit/dialogs.h"

AppDelegate::AppDelegate(std::shared_ptr<Dialogs> dialogs, QObject* parent)
    : QObject(parent), dialogs_(std::move(dialogs)) {}

void AppDelegate::setStore(StudioStore* store) { store_ = store; }

StudioStore* AppDelegate::store() const { return store_; }

void AppDelegate::setWindow(QWidget* window) { window_ = window; }

bool AppDelegate::shouldTerminate() {
    if (!store_) return true;
    // Checked before the pending jobs because this state cannot be overridden: the message has a
    // single button, and the result is false whatever ask() returns.
    if (store_->importing() || store_->exporting()) {
        dialogs_->ask(window_, {.message = QStringLiteral("Audio is still being prepared"),
                                .informativeText = QStringLiteral("Let the current import or export finish before "
                                                                  "quitting to avoid an incomplete file."),
                                .buttons = {QStringLiteral("Keep app open")}});
        return false;
    }
    if (store_->pendingCount() >= 1) {
        // The answer is the button's position in the list: 0 is "Keep working", 1 is "Stop and
        // quit". Anything other than 1 keeps the app running.
        const int answer = dialogs_->ask(
            window_, {.message = QStringLiteral("Generation is still in progress"),
                      .informativeText = QStringLiteral("Quitting stops the current job. Your script and earlier "
                                                        "takes are saved. Next launch will offer Retry for "
                                                        "interrupted jobs."),
                      .buttons = {QStringLiteral("Keep working"), QStringLiteral("Stop and quit")}});
        if (answer != 1) return false;
    }
    // The question may have outlived the store.
    if (store_) store_->shutdown();
    return true;
}

bool AppDelegate::requestQuit() {
    if (asking_) return false;
    bool agreed = false;
    {
        // The flag falls back to false at the end of this block, before terminating() is emitted,
        // so a refused quit can be asked for again.
        const QScopedValueRollback<bool> asking(asking_, true);
        agreed = shouldTerminate();
    }
    if (agreed) emit terminating();
    return agreed;
}

void AppDelegate::willTerminate() {
    if (store_) store_->shutdown();
}
