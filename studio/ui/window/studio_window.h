// The studio window: the root view under the menu bar. Closing it is a quit request, asked before the window goes.
#pragma once

#include <QMainWindow>

#include "ui/kit/view_platform.h"

class AppDelegate;
class SettingsWindow;
class StudioRoot;
class StudioStore;

class StudioWindow : public QMainWindow {
    Q_OBJECT

public:
    StudioWindow(StudioStore& store, AppDelegate& delegate, SettingsWindow& settings, ViewPlatform platform,
                 QWidget* parent = nullptr);

    StudioRoot* root() const { return root_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showAbout();

    StudioStore& store_;
    AppDelegate& delegate_;
    StudioRoot* root_;
};
