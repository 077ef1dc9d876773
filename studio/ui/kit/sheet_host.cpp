/*
 * Flag signals queue a single update(), which first retires a sheet whose flag went false and then
 * opens the first kind whose flag is true. A sheet that finishes only writes its flag; the flag's
 * signal leads back to update(), which does the cleanup.
 */
#include "ui/kit/sheet_host.h"

#include "store/studio_store.h"

SheetHost::SheetHost(StudioStore& store, QWidget& window, Factory factory)
    : QObject(&window), store_(store), window_(window), factory_(std::move(factory)) {
    for (SheetKind kind : SheetKinds::order) {
        connect(&store_, SheetKinds::flagSignal(kind), this, &SheetHost::scheduleUpdate);
    }
    scheduleUpdate();
}

std::optional<SheetKind> SheetHost::currentKind() const {
    return current_ ? std::optional(currentKind_) : std::nullopt;
}

void SheetHost::scheduleUpdate() {
    if (updatePending_) return;
    updatePending_ = true;
    QMetaObject::invokeMethod(this, &SheetHost::update, Qt::QueuedConnection);
}

void SheetHost::update() {
    // Cleared first, so that a flag changed while this runs queues another pass.
    updatePending_ = false;
    if (current_) {
        // A sheet keeps its place while its flag is true, even if a kind earlier in the order is
        // raised.
        if (SheetKinds::isVisible(store_, currentKind_)) return;
        // Deleted later: the sheet may be the one whose button wrote the flag.
        disconnect(current_, nullptr, this, nullptr);
        current_->hide();
        current_->deleteLater();
        // The pointer would clear itself only on deletion, which comes later.
        current_.clear();
    }
    for (SheetKind kind : SheetKinds::order) {
        if (SheetKinds::isVisible(store_, kind)) return open(kind);
    }
}

void SheetHost::open(SheetKind kind) {
    Sheet* sheet = factory_(kind, store_, &window_);
    current_ = sheet;
    currentKind_ = kind;
    connect(sheet, &QDialog::finished, this, [this, kind] { SheetKinds::setVisible(store_, kind, false); });
    sheet->open();
    emit sheetOpened(kind);
}
