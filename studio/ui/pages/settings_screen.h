// The settings page: the heading and three groups (hardware, workspace and diagnostics, about and updates) in one
// scrolling column. It is the same page in the studio window and in the settings window. A new interface language
// builds it anew, at its top; each show starts it at its top.
#pragma once

#include <QWidget>

#include "ui/kit/view_platform.h"

class QScrollArea;
class StudioStore;

class SettingsScreen : public QWidget {
    Q_OBJECT

public:
    SettingsScreen(StudioStore& store, ViewPlatform platform, QWidget* parent = nullptr);

    QScrollArea* scrollArea() const { return scroll_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* content();
    void refresh();

    StudioStore& store_;
    ViewPlatform platform_;
    QString language_;
    QScrollArea* scroll_;
};
