// Presents the store's sheets over the studio window, the flags being the one source of truth. A flag that turns
// true builds a new window-modal sheet, opened with open(); a sheet the user dismisses writes its flag false; a flag
// written false anywhere else closes and deletes its sheet, busy or not. One sheet is shown at a time: when it goes,
// the first kind in SheetKinds::order whose flag is true comes next. Changes within one turn of the event loop are
// looked at together, once.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

#include "ui/kit/sheet.h"
#include "ui/kit/sheet_kind.h"

class StudioStore;

class SheetHost : public QObject {
    Q_OBJECT

public:
    // Builds the sheet of a kind, parented to the window, with all its buttons.
    using Factory = std::function<Sheet*(SheetKind, StudioStore&, QWidget* window)>;

    // The store and the window must outlive the host; the window owns it. Flags already set are presented once the
    // event loop turns.
    SheetHost(StudioStore& store, QWidget& window, Factory factory);

    // The sheet on screen, if any: an alert opens over it.
    Sheet* current() const { return current_; }
    std::optional<SheetKind> currentKind() const;

signals:
    void sheetOpened(SheetKind kind);

private:
    void scheduleUpdate();
    void update();
    void open(SheetKind kind);

    StudioStore& store_;
    QWidget& window_;
    Factory factory_;
    QPointer<Sheet> current_;
    SheetKind currentKind_ = SheetKind::setup;
    bool updatePending_ = false;
};
