// A studio window as the application builds it, over a real store on the fixture's library, with the scripted
// questions behind its delegate unless a test asks for the real ones.
#pragma once

#include <QTest>
#include <memory>

#include "ui/window/app_delegate.h"
#include "ui/window/settings_window.h"
#include "ui/window/sidebar.h"
#include "ui/window/status_line.h"
#include "ui/window/studio_root.h"
#include "ui/window/studio_split_view.h"
#include "ui/window/studio_window.h"
#include "ui/window/top_bar.h"
#include "ui_fakes.h"
#include "ui_fixture.h"

class WindowFixture : public UiFixture {
protected:
    ~WindowFixture() override;

    // The sample project, selected, with onboarding completed, so that no sheet opens by itself.
    static Workspace quietWorkspace();

    // The first segment of the selected project gets a take with a file, as its selected take.
    AudioTake giveTake(Workspace& workspace) const;

    // A job waiting for its turn in the selected project, as generate() leaves it; none is started.
    void queueJob() const;

    // Writes the workspace, opens a store on it and shows the studio window, active, with its start-up task run.
    void open(const Workspace& workspace = quietWorkspace());
    // Ends the window, the settings window, the delegate and then the store, in the application's order.
    void close();

    StudioRoot& root() const { return *window->root(); }
    StudioSplitView& splitView() const { return *root().splitView(); }

    // The one widget of that type and object name in the studio window.
    template <typename T>
    T* find(const QString& name) const {
        const QList<T*> found = window->findChildren<T*>(name);
        return found.size() == 1 ? found.front() : nullptr;
    }

    FakeViews views;
    // The questions behind the delegate and the views: the scripted ones unless a test puts the host's here.
    std::shared_ptr<Dialogs> dialogs = views.dialogs;
    std::unique_ptr<StudioStore> store;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<SettingsWindow> settings;
    std::unique_ptr<StudioWindow> window;
};
