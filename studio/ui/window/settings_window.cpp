#include "ui/window/settings_window.h"

#include <QVBoxLayout>

#include "store/studio_store.h"
#include "ui/window/page_factory.h"

SettingsWindow::SettingsWindow(StudioStore& store, QWidget* parent) : QWidget(parent, Qt::Window), store_(store) {
    setObjectName(QStringLiteral("settingsWindow"));
    setWindowTitle(QStringLiteral("Settings"));
    setFixedSize(780, 650);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    build();
    connect(&store_, &StudioStore::changed, this, &SettingsWindow::refresh);
}

void SettingsWindow::present() {
    show();
    raise();
    activateWindow();
}

void SettingsWindow::refresh() {
    if (store_.workspace().effectiveLanguage() != language_) build();
}

// The old page may be running the very handler that changed the language: it goes once the event loop turns.
void SettingsWindow::build() {
    language_ = store_.workspace().effectiveLanguage();
    if (page_) {
        page_->hide();
        page_->deleteLater();
    }
    page_ = createPage(store_, ViewPlatform::host(), AppPage::settings);
    layout()->addWidget(page_);
}
