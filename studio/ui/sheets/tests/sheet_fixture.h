// A store over the ui harness for the sheets' tests, and a way to reach a sheet's parts as the user does.
#pragma once

#include <QAbstractButton>
#include <QString>
#include <QWidget>
#include <memory>
#include <ostream>

#include "ui_fixture.h"

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

class SheetFixture : public UiFixture {
protected:
    ~SheetFixture() override;

    // Writes the workspace and starts the store on it.
    void start(const Workspace& workspace = {});
    // Shows the widget off screen and lets queued refreshes run.
    static void show(QWidget& widget);
    // The one button of the widget announced with that accessible name, or null.
    static QAbstractButton* button(const QWidget& widget, const QString& accessibleName);

    // The sheets' parent, standing in for the main window.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    std::unique_ptr<StudioStore> store;
};
