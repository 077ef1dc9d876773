// The card above the script that follows the running job: its segment, percentage, bar, stages, times, part and
// queue counts, with "Queue & Log" and "Cancel". It shows nothing unless a job runs and has reported progress.
#pragma once

#include <array>

#include "ui/kit/card_frame.h"

class BrandProgressBar;
class LiveProgress;
class QLabel;
class QPushButton;
class QTimer;
class StageCapsule;
class StudioStore;
class SymbolView;

class GenerationCard : public CardFrame {
    Q_OBJECT

public:
    GenerationCard(StudioStore& store, LiveProgress& live, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void refreshElapsed();

    StudioStore& store_;
    LiveProgress& live_;
    QLabel* title_;
    QLabel* detail_;
    QLabel* subline_;
    QLabel* percent_;
    BrandProgressBar* bar_;
    std::array<StageCapsule*, 4> stages_{};
    SymbolView* clock_;
    QLabel* elapsed_;
    QLabel* timeLeft_;
    QLabel* parts_;
    QLabel* queue_;
    QPushButton* cancel_;
    QLabel* loadingNote_;
    QTimer* ticker_;
};
