// The settings page's update button: "Check for Updates…" with its symbol, or a turning indicator and "Checking for
// updates…" while a check runs. It stays enabled in both states; the label follows the update checker.
#pragma once

#include <QPushButton>

class QLabel;
class Spinner;
class StudioStore;
class SymbolView;

class UpdateCheckButton : public QPushButton {
    Q_OBJECT

public:
    explicit UpdateCheckButton(StudioStore& store, QWidget* parent = nullptr);

    QString label() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    void refresh();

    StudioStore& store_;
    Spinner* spinner_;
    SymbolView* symbol_;
    QLabel* text_;
};
