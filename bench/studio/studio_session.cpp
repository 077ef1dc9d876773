/*
 * Saves a generated library to disk, opens the store and windows over it, and times actions
 * through the application's busy counters. The constructor writes the folder that open() later
 * hands to the store, and open() must run before measure(), which uses store_. Both spin a local
 * event loop, so timers and posted work get delivered and counted.
 */
#include "studio_session.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include "engine_install.h"
#include "metered_application.h"
#include "store/utility_pool.h"

namespace {

// The open studio is idle once this many 10 ms slices in a row pass with less than 1 ms of work each.
constexpr int quietSlices = 10;
constexpr int longestSettleMs = 10000;

EngineAssets benchAssets(const QString& folder) {
    EngineAssets assets(folder + QStringLiteral("/tree/share/fennimar-voice"));
    assets.preferencesFile = folder + QStringLiteral("/preferences.ini");
    QDir().mkpath(assets.resources + QStringLiteral("/Models"));
    assets = installEngine(assets);
    linkEngine(assets, QStringLiteral(FAKE_ENGINE));
    return assets;
}

}  // namespace

StudioSession::StudioSession(MeteredApplication& app, LibraryShape shape)
    : app_(app), assets_(benchAssets(folder_.path())) {
    const LocalLibrary library(folder_.path() + QStringLiteral("/Library"));
    library.save(benchLibrary(library, folder_.path() + QStringLiteral("/Exports"), *fakes_.now, shape));
}

// Runs before the members are destroyed, so the store is shut down while folder_ still exists.
StudioSession::~StudioSession() { close(); }

double StudioSession::open() {
    QElapsedTimer clock;
    clock.start();
    store_ = std::make_unique<StudioStore>(LocalLibrary(folder_.path() + QStringLiteral("/Library")), assets_,
                                           fakes_.platform());
    delegate_ = std::make_unique<AppDelegate>(views_.dialogs);
    settings_ = std::make_unique<SettingsWindow>(*store_, views_.platform());
    window_ = std::make_unique<StudioWindow>(*store_, *delegate_, *settings_, views_.platform());
    window_->show();
    delegate_->setStore(store_.get());
    window_->activateWindow();
    qint64 idleSince = 0;
    for (int quiet = 0; quiet < quietSlices && clock.elapsed() < 60000;) {
        const qint64 sliceStart = clock.elapsed();
        app_.reset();
        run(10);
        const bool idle = app_.busyMs() < 1 && !store_->engineChecking();
        // The result is the start of the quiet spell, not its end: if slices turn quiet at 420 ms,
        // the loop runs on to about 520 ms but 420 is returned. A busy slice restarts the count.
        if (idle && quiet == 0) idleSince = sliceStart;
        quiet = idle ? quiet + 1 : 0;
    }
    return double(idleSince);
}

Cost StudioSession::measure(const std::function<void()>& action, int settleMs) {
    app_.reset();
    app_.timed(action);
    run(settleMs);
    // Waiting adds only the work delivered meanwhile, not the elapsed time. After 1,000 slices it
    // gives up, even with a save pending.
    for (int waited = 0; store_->saving() && waited < longestSettleMs; waited += 10) run(10);
    return {app_.busyMs(), app_.busyCpuMs(), app_.createdWidgets()};
}

void StudioSession::run(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

void StudioSession::close() {
    if (store_) store_->shutdown();
    // Reverse order of building: the window holds the settings window, delegate and store it was
    // given, so it goes first. Without open() these pointers are null and resetting them does
    // nothing.
    window_.reset();
    settings_.reset();
    delegate_.reset();
    store_.reset();
    UtilityPool::waitForDone();
    // processEvents() alone can leave deleteLater() objects waiting, so their deletion is sent
    // explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}
