// The one switch of automatic update checks, shared by the update sheet and the settings page. It shows the
// workspace's effective setting (on while never set) and writes a change as an explicit setting, saved at once. Its
// label wraps, so that a long translation never crowds the row it sits in; clicking the label flips the control.
#pragma once

#include <QWidget>

class QAbstractButton;
class QLabel;
class StudioStore;

class AutoUpdateToggle : public QWidget {
    Q_OBJECT

public:
    // A checkbox before a small secondary caption, as in the update sheet's footer, or a settings row: the label in
    // callout text, a switch at the trailing end.
    enum class Look { checkbox, settingsSwitch };

    explicit AutoUpdateToggle(StudioStore& store, Look look = Look::checkbox, QWidget* parent = nullptr);

    QAbstractButton* box() const { return box_; }
    QLabel* label() const { return label_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();

    StudioStore& store_;
    QAbstractButton* box_;
    QLabel* label_;
};
