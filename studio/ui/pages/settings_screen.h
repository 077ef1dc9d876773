// The settings page: the heading and three groups (hardware, workspace and diagnostics, about and updates) in one
// scrolling column. It is the same page in the studio window and in the settings window. A new interface language
// builds it anew, at its top.
#pragma once

#include <QScrollArea>

#include "ui/kit/view_platform.h"

class StudioStore;

class SettingsScreen : public QScrollArea {
    Q_OBJECT

public:
    SettingsScreen(StudioStore& store, ViewPlatform platform, QWidget* parent = nullptr);

private:
    QWidget* content();
    void refresh();

    StudioStore& store_;
    ViewPlatform platform_;
    QString language_;
};
