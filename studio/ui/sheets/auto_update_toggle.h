// The one switch of automatic update checks, shared by the update sheet and the settings page. It shows the
// workspace's effective setting (on while never set) and writes a change as an explicit setting, saved at once. Its
// label wraps, so that a long translation never crowds the row it sits in; clicking the label flips the box.
#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class StudioStore;

class AutoUpdateToggle : public QWidget {
    Q_OBJECT

public:
    explicit AutoUpdateToggle(StudioStore& store, QWidget* parent = nullptr);

    QCheckBox* box() const { return box_; }
    QLabel* label() const { return label_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();

    StudioStore& store_;
    QCheckBox* box_;
    QLabel* label_;
};
