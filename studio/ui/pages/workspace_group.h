// The settings page's workspace group: appearance, the interface language, the history count, the library folder,
// the diagnostics report and the first-run sheet.
#pragma once

#include <QWidget>

#include "ui/kit/view_platform.h"

class QLabel;
class QPushButton;
class SegmentedControl;
class StudioStore;

class WorkspaceGroup : public QWidget {
    Q_OBJECT

public:
    WorkspaceGroup(StudioStore& store, ViewPlatform platform, QWidget* parent = nullptr);

private:
    QWidget* appearanceRow();
    QWidget* languageRow();
    QWidget* historyRow();
    QWidget* actionRow(const QString& title, const QString& subtitle, const QString& button, const QString& name,
                       std::function<void()> action);
    QPushButton* actionButton(const QString& text, const QString& name, std::function<void()> action);
    void saveDiagnostics();
    void refresh();

    StudioStore& store_;
    ViewPlatform platform_;
    SegmentedControl* appearance_;
    QLabel* language_;
    QLabel* historyCount_;
};
