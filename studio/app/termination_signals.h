// SIGTERM and SIGINT delivered as a Qt signal on the main thread, through a pipe that the handler writes one byte
// into (the only async-signal-safe way to reach the event loop).
#pragma once

#include <QObject>
#include <QSocketNotifier>

class TerminationSignals : public QObject {
    Q_OBJECT

public:
    // Installs the handlers; one instance per process.
    explicit TerminationSignals(QObject* parent = nullptr);
    // Restores the default dispositions.
    ~TerminationSignals() override;

signals:
    void received();

private:
    void drain();

    QSocketNotifier* notifier_ = nullptr;
};
