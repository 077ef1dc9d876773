// The progress of one segment's job on its card: the running banner with its bar and "Cancel", or the notice of a
// job waiting in the queue; nothing without an active job, or while a running job has not reported yet.
#pragma once

#include <QUuid>

#include "ui/kit/card_frame.h"

class BrandProgressBar;
class LiveProgress;
class QLabel;
class QPushButton;
class QStackedLayout;
class QTimer;
class StudioStore;

class SegmentProgressBanner : public CardFrame {
    Q_OBJECT

public:
    SegmentProgressBanner(StudioStore& store, LiveProgress& live, const QUuid& segmentID, QWidget* parent = nullptr);

    // Its card's segment; the banner follows it from now on.
    void setSegmentID(const QUuid& segmentID);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* runningBanner();
    QWidget* queuedBanner();
    void refresh();
    void refreshElapsed();
    void cancelJob();

    StudioStore& store_;
    LiveProgress& live_;
    QUuid segmentID_;
    QStackedLayout* forms_;
    QWidget* running_;
    QWidget* queued_;
    QLabel* message_;
    QLabel* elapsed_;
    QLabel* percent_;
    QPushButton* cancel_;
    BrandProgressBar* bar_;
    QTimer* ticker_;
};
