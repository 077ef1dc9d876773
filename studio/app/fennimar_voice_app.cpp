/*
 * Brings up the window application in a fixed order: identity and colours, library, lock, store,
 * windows, event loop. A failure to open the library or to make the lock is shown in an alert and
 * ends the start with status 1, before a store exists. Once the windows are there, termination
 * signals and the updater ask the delegate to quit, and its terminating signal ends the loop.
 */
#include "app/fennimar_voice_app.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

#include "app/installed_tree.h"
#include "app/library_lock.h"
#include "app/studio_library.h"
#include "bridge/engine_assets.h"
#include "model/library_leftovers.h"
#include "store/bundle_info.h"
#include "store/failure.h"
#include "store/studio_store.h"
#include "ui/kit/appearance.h"
#include "ui/kit/desktop_color_scheme.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/symbol_icon.h"
#include "ui/kit/theme.h"
#include "ui/window/app_delegate.h"
#include "ui/window/settings_window.h"
#include "ui/window/studio_window.h"

// Defined here, where the members' classes are complete; the header merely declares most of them,
// and unique_ptr needs the full type to delete its object.
FennimarVoiceApp::FennimarVoiceApp() = default;

FennimarVoiceApp::~FennimarVoiceApp() = default;

int FennimarVoiceApp::exec() {
    QCoreApplication::setApplicationName(QStringLiteral("Fennimar Voice"));
    QCoreApplication::setApplicationVersion(BundleInfo::shortVersion(InstalledTree::resources()));
    QGuiApplication::setDesktopFileName(QStringLiteral("com.fennimar.voice"));
    // Only the delegate ends the studio: closing its window asks first, the settings window never quits.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(appIcon());
    // Until the store says otherwise, and for the alerts before it exists, the desktop's scheme.
    desktopScheme_ = std::make_unique<DesktopColorScheme>();
    Theme::apply(desktopScheme_->scheme());

    std::optional<LocalLibrary> library = openLibrary();
    // The order of the two tests matters: without a library there is nothing to lock. Either step
    // has already shown its alert when it fails.
    if (!library || !lock(*library)) return 1;
    openWindows(std::move(*library));
    return QApplication::exec();
}

std::optional<LocalLibrary> FennimarVoiceApp::openLibrary() {
    std::optional<LocalLibrary> library;
    // If the constructor or the choice of the root throws, the optional stays empty and the
    // failure arrives here as text.
    if (const auto failure = failureOf([&] { library.emplace(StudioLibrary::chosenRoot()); })) {
        refuse(*failure);
        return std::nullopt;
    }
    return library;
}

bool FennimarVoiceApp::lock(const LocalLibrary& library) {
    const auto failure = failureOf([&] { lock_ = std::make_unique<LibraryLock>(library); });
    if (failure) {
        refuse(*failure);
        return false;
    }
    // The lock object can exist without being held. The studio still opens then, but read-only,
    // and the leftovers stay, since whoever holds the lock may be using them.
    if (lock_->held()) LibraryLeftovers::remove(library);
    return true;
}

void FennimarVoiceApp::refuse(const QString& description) {
    const QString title = QStringLiteral("Could not open Fennimar Voice");
    // Printed before the alert, because exec() below blocks until the box is closed.
    std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(description));
    std::fflush(stderr);
    QMessageBox* box = alertBox(nullptr, {.message = title,
                                          .informativeText = description,
                                          .buttons = {QStringLiteral("OK")}});
    // No delegate exists yet to receive the signal, so the box itself is closed by it. With the
    // box as context, the connection ends when the box is destroyed.
    QObject::connect(&signals_, &TerminationSignals::received, box, [box] { box->done(0); });
    box->exec();
}

void FennimarVoiceApp::openWindows(LocalLibrary library) {
    const auto access = lock_->held() ? StudioStore::LibraryAccess::writable : StudioStore::LibraryAccess::readOnly;
    // Made before the appearance and the windows, which are built on references to it.
    store_ = std::make_unique<StudioStore>(std::move(library), EngineAssets(InstalledTree::resources()),
                                           StudioPlatform::host(), access);
    appearance_ = std::make_unique<Appearance>(*store_, *desktopScheme_);
    delegate_ = std::make_unique<AppDelegate>(Dialogs::host());
    // exit(), not quit(): Qt 6's quit() first closes every window, which would ask again.
    QObject::connect(delegate_.get(), &AppDelegate::terminating, qApp, [] { QCoreApplication::exit(0); });
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, delegate_.get(), &AppDelegate::willTerminate);
    // From here on a termination signal takes the same way out as the other quit requests, through
    // the delegate.
    QObject::connect(&signals_, &TerminationSignals::received, delegate_.get(), &AppDelegate::requestQuit);
    settings_ = std::make_unique<SettingsWindow>(*store_);
    window_ = std::make_unique<StudioWindow>(*store_, *delegate_, *settings_, ViewPlatform::host());
    window_->show();
    delegate_->setStore(store_.get());
    // The updater's quit is the studio's: its questions, then the end of the event loop, which the request has
    // already asked for when it answers yes.
    store_->updater().setQuitHandlers([delegate = delegate_.get()] { return delegate->requestQuit(); }, [] {});
}
