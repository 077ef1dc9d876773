// The compact progress pill of the window's status line while a job runs: a spinner, a short bar and the phase
// with its percentage. Clicking it opens the generation queue.
#pragma once

#include <QPushButton>

class BrandProgressBar;
class LiveProgress;
class QLabel;
class StudioStore;

class StatusProgress : public QPushButton {
    Q_OBJECT

public:
    StatusProgress(StudioStore& store, LiveProgress& live, QWidget* parent = nullptr);

    QSize sizeHint() const override;

private:
    void refresh();

    StudioStore& store_;
    LiveProgress& live_;
    BrandProgressBar* bar_;
    QLabel* caption_;
};
