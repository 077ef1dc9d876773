/*
 * Starts a store on a written workspace, shows widgets and finds buttons by their announced name
 * for tests of single sheets.
 */
#include "sheet_fixture.h"

#include <QApplication>
#include <QTest>

SheetFixture::~SheetFixture() {
    // Widgets go first, while the store they may use still exists.
    window.reset();
    settle();
    store.reset();
}

void SheetFixture::start(const Workspace& workspace) {
    writeWorkspace(workspace);
    store = makeStore();
    settle();
}

void SheetFixture::show(QWidget& widget) {
    widget.show();
    settle();
}

QAbstractButton* SheetFixture::button(const QWidget& widget, const QString& accessibleName) {
    QAbstractButton* found = nullptr;
    for (QAbstractButton* candidate : widget.findChildren<QAbstractButton*>()) {
        const QString name = candidate->accessibleName().isEmpty() ? candidate->text() : candidate->accessibleName();
        if (name != accessibleName) continue;
        // A second match gives null, so an ambiguous name cannot pass unnoticed.
        if (found) return nullptr;
        found = candidate;
    }
    return found;
}
