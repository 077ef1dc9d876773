/*
 * Keeps at most one message box in step with the store's alert: refresh compares the two and
 * opens, rewrites or closes the box, and the box's finished signal clears the alert in the store.
 */
#include "ui/window/store_alert.h"

#include <QMessageBox>

#include "store/studio_store.h"
#include "ui/kit/dialogs.h"

StoreAlert::StoreAlert(StudioStore& store, std::function<QWidget*()> presenter, QObject* parent)
    : QObject(parent), store_(store), presenter_(std::move(presenter)) {}

// The connections to this object are cut first, so that deleting the box does not queue a refresh
// on an object that is going away.
StoreAlert::~StoreAlert() {
    if (!box_) return;
    box_->disconnect(this);
    delete box_;
}

QMessageBox* StoreAlert::box() const { return box_; }

void StoreAlert::refresh() {
    const std::optional<QString>& alert = store_.alert();
    if (!alert) {
        // done() emits finished, so dismissAlert runs here too, on a store that holds no alert any
        // more.
        if (box_) box_->done(QMessageBox::Cancel);
        return;
    }
    if (!box_) {
        open(*alert);
    } else if (box_->informativeText() != *alert) {
        box_->setInformativeText(*alert);
    }
}

void StoreAlert::open(const QString& message) {
    box_ = alertBox(presenter_(), {.message = QStringLiteral("Fennimar Voice"),
                                   .informativeText = message,
                                   .buttons = {QStringLiteral("OK")}});
    box_->setObjectName(QStringLiteral("storeAlert"));
    box_->setWindowModality(Qt::WindowModal);
    connect(box_, &QMessageBox::finished, &store_, &StudioStore::dismissAlert);
    // A sheet that closes takes its children along: the alert then opens again over the window.
    connect(box_, &QObject::destroyed, this, [this] {
        // Queued so that it runs after the box's destruction is over; if the store holds no alert
        // by then, nothing opens.
        QMetaObject::invokeMethod(this, &StoreAlert::refresh, Qt::QueuedConnection);
    });
    box_->open();
}
