// The benchmark's application object: it adds up the time the main thread spends delivering events (timers, posted
// calls, painting, input), counting nested deliveries once, and times work the benchmark runs itself. Wall time
// holds what blocks the thread (a file's sync, a busy machine); the thread's processor time only its own work. It
// also counts the widgets created, by the creation event each widget sends itself.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <functional>

class MeteredApplication : public QApplication {
public:
    MeteredApplication(int& argc, char** argv) : QApplication(argc, argv) {}

    bool notify(QObject* receiver, QEvent* event) override;

    // Runs work on the main thread as one more stretch of busy time.
    void timed(const std::function<void()>& work);
    // Milliseconds of busy time since the last reset: wall time, and the thread's processor time.
    double busyMs() const { return double(busyNs_) / 1e6; }
    double busyCpuMs() const { return double(busyCpuNs_) / 1e6; }
    qint64 createdWidgets() const { return createdWidgets_; }
    void reset();

private:
    // One stretch of busy time while it lives; only the outermost one adds its time.
    class Stretch {
    public:
        explicit Stretch(MeteredApplication& app);
        ~Stretch();

    private:
        MeteredApplication& app_;
        QElapsedTimer clock_;
        qint64 cpuStartNs_ = 0;
    };

    int depth_ = 0;
    qint64 busyNs_ = 0;
    qint64 busyCpuNs_ = 0;
    qint64 createdWidgets_ = 0;
};
