// The window application: the library, its lock, the engine assets, the one store, the studio window and the
// settings window, and the way out through the application delegate.
#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "app/termination_signals.h"
#include "model/local_library.h"

class AppDelegate;
class Appearance;
class LibraryLock;
class DesktopColorScheme;
class SettingsWindow;
class StudioStore;
class StudioWindow;

class FennimarVoiceApp {
public:
    FennimarVoiceApp();
    ~FennimarVoiceApp();
    FennimarVoiceApp(const FennimarVoiceApp&) = delete;
    FennimarVoiceApp& operator=(const FennimarVoiceApp&) = delete;

    // Needs the application object. Runs until the studio quits; the process's exit status.
    int exec();

private:
    // From $FENNIMAR_LIBRARY, else the default folder; absent after the failure alert.
    std::optional<LocalLibrary> openLibrary();
    // One studio per library; false after the alert.
    bool lock(const LocalLibrary& library);
    // Blocks until the user closes the alert or the process is asked to end.
    void refuse(const QString& description);
    void openWindows(LocalLibrary library);

    // Declared in the order of their creation, so that the windows go first and the lock last.
    TerminationSignals signals_;
    std::unique_ptr<DesktopColorScheme> desktopScheme_;
    std::unique_ptr<LibraryLock> lock_;
    std::unique_ptr<StudioStore> store_;
    std::unique_ptr<Appearance> appearance_;
    std::unique_ptr<AppDelegate> delegate_;
    std::unique_ptr<SettingsWindow> settings_;
    std::unique_ptr<StudioWindow> window_;
};
