// The settings window: the settings page over the same store, in a fixed frame.
#pragma once

#include <QWidget>

#include "ui/kit/view_platform.h"

class StudioStore;

class SettingsWindow : public QWidget {
    Q_OBJECT

public:
    explicit SettingsWindow(StudioStore& store, ViewPlatform platform = ViewPlatform::host(), QWidget* parent = nullptr);

    QWidget* page() const { return page_; }
    // Brings the window up, or to the front when it is open.
    void present();

private:
    QWidget* page_;
};
