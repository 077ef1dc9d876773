/*
 * Wraps the page from createPage() in a top-level window of fixed size. The page is made without a
 * parent, and the layout then makes it the window's child, so both go together.
 */
#include "ui/window/settings_window.h"

#include <QVBoxLayout>

#include "store/studio_store.h"
#include "ui/window/page_factory.h"

// The page builds itself anew in a new interface language.
SettingsWindow::SettingsWindow(StudioStore& store, ViewPlatform platform, QWidget* parent)
    : QWidget(parent, Qt::Window), page_(createPage(store, platform, AppPage::settings)) {
    setObjectName(QStringLiteral("settingsWindow"));
    setWindowTitle(QStringLiteral("Settings"));
    setFixedSize(780, 650);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(page_);
}

void SettingsWindow::present() {
    // show() does nothing for a window that is already open, so raising and activating it bring it
    // forward from behind others.
    show();
    raise();
    activateWindow();
}
