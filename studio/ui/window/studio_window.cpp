/*
 * Puts the root view and the menus into a main window and hands every request to quit, from the
 * menu or from closing, to the delegate. The store, the delegate and the settings window are held
 * by reference and must outlive it.
 */
#include "ui/window/studio_window.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QMessageBox>

#include "store/bundle_info.h"
#include "store/studio_store.h"
#include "ui/window/app_delegate.h"
#include "ui/window/settings_window.h"
#include "ui/window/studio_menus.h"
#include "ui/window/studio_root.h"

StudioWindow::StudioWindow(StudioStore& store, AppDelegate& delegate, SettingsWindow& settings, ViewPlatform platform,
                           QWidget* parent)
    : QMainWindow(parent), store_(store), delegate_(delegate), root_(new StudioRoot(store, std::move(platform))) {
    setObjectName(QStringLiteral("studioWindow"));
    setWindowTitle(QStringLiteral("Fennimar Voice"));
    setCentralWidget(root_);
    // The settings window is captured by reference and used whenever the command runs, long after
    // the constructor has ended.
    installStudioMenus(*menuBar(), store, {.showSettings = [&settings] { settings.present(); },
                                           .quit = [this] { delegate_.requestQuit(); },
                                           .about = [this] { showAbout(); }});
    // The size is the content's; the menu bar comes on top of it.
    resize(1240, 850 + menuBar()->sizeHint().height());
    delegate_.setWindow(this);
}

// The delegate's answer decides: false ignores the event and the window stays open.
void StudioWindow::closeEvent(QCloseEvent* event) { event->setAccepted(delegate_.requestQuit()); }

void StudioWindow::showAbout() {
    // A new box for each call, which deletes itself on closing; open() returns at once and does
    // not wait for the answer.
    auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("About Fennimar Voice"),
                                QStringLiteral("Fennimar Voice"), QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("aboutBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIconPixmap(windowIcon().pixmap(64, 64));
    // Version 1.1.0 with build 3 reads "Version 1.1.0 (3)".
    box->setInformativeText(QStringLiteral("Version %1 (%2)")
                                .arg(BundleInfo::shortVersion(store_.assets().resources))
                                .arg(BundleInfo::build(store_.assets().resources)));
    box->open();
}
