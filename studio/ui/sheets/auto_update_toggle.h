// The one switch of automatic update checks, shared by the update sheet and the settings page. It shows the
// workspace's effective setting (on while never set) and writes a change as an explicit setting, saved at once.
#pragma once

#include <QWidget>

class QCheckBox;
class StudioStore;

class AutoUpdateToggle : public QWidget {
    Q_OBJECT

public:
    explicit AutoUpdateToggle(StudioStore& store, QWidget* parent = nullptr);

    QCheckBox* box() const { return box_; }

private:
    void refresh();

    StudioStore& store_;
    QCheckBox* box_;
};
