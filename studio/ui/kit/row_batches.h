// How many rows of a long list in a scroll area to build: a first batch, and one batch more whenever the list holds
// more rows than it built and less than a screen of built rows lies below the view, be it after scrolling, in a
// taller window or with a first batch too short to fill it. Rows far below the view are not built.
#pragma once

#include <QObject>
#include <cstddef>
#include <functional>

class QScrollArea;

class RowBatches : public QObject {
    Q_OBJECT

public:
    // The scroll area holds its content already; more builds the rows again once one batch more is wanted.
    RowBatches(QScrollArea& scroll, std::size_t batch, std::function<void()> more);

    // How many of count rows to build now: as many as the batches so far hold.
    std::size_t take(std::size_t count);
    // Back to the first batch, as a list shown afresh starts; true when it had grown beyond it.
    bool restart();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void growIfNear();

    QScrollArea& scroll_;
    std::size_t batch_;
    std::function<void()> more_;
    std::size_t wanted_;
    bool complete_ = true;
};
