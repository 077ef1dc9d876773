// A 1 ms timer on the main thread that notes when it fires: the longest gap between two firings is the event
// loop's worst stall, and a firing's lateness is how much later than 1 ms after the previous one it came.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <vector>

class StallProbe : public QObject {
public:
    // Starts firing at once.
    StallProbe();

    int firings() const { return int(gapsNs_.size()); }
    double worstStallMs() const;
    // The 99th percentile of the lateness of the firings.
    double p99LatenessMs() const;

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    std::vector<qint64> gapsNs_;
};
