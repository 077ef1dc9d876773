// One studio as the application builds it (store, delegate, settings window and studio window, shown offscreen)
// over a generated library in a temporary folder, with the bridge's stand-in engine installed, and the ways to
// time what its main thread does.
#pragma once

#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "bench_library.h"
#include "store/studio_store.h"
#include "store_fakes.h"
#include "ui/window/app_delegate.h"
#include "ui/window/settings_window.h"
#include "ui/window/studio_window.h"
#include "ui_fakes.h"

class MeteredApplication;

struct Cost {
    double ms;
    double cpuMs;
    qint64 widgets;
};

class StudioSession {
public:
    // Generates the library; nothing is open yet.
    StudioSession(MeteredApplication& app, LibraryShape shape);
    ~StudioSession();

    // Opens the studio; the milliseconds until its event loop is idle, with the engine check done.
    double open();

    // Main-thread milliseconds and widgets created from the action until its effects have settled: at least
    // settleMs of event loop, longer while a save is pending.
    Cost measure(const std::function<void()>& action, int settleMs = 700);
    // Runs the event loop that long.
    void run(int ms);

    StudioStore& store() const { return *store_; }
    StudioWindow& window() const { return *window_; }
    MeteredApplication& app() const { return app_; }

private:
    void close();

    MeteredApplication& app_;
    QTemporaryDir folder_;
    FakePlatform fakes_;
    FakeViews views_;
    EngineAssets assets_;
    std::unique_ptr<StudioStore> store_;
    std::unique_ptr<AppDelegate> delegate_;
    std::unique_ptr<SettingsWindow> settings_;
    std::unique_ptr<StudioWindow> window_;
};
