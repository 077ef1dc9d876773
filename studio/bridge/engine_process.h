// One engine child process: configured first, then started once, awaited once. Signals go through a pidfd, so a
// late SIGKILL can never reach another process that reused the id.
#pragma once

#include <sys/types.h>

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "model/unique_fd.h"

struct EngineLaunch {
    QString executable;
    QStringList arguments;  // without the program name
    QString workingFolder;
    std::vector<std::string> environment;  // "NAME=value"
    int logFd = -1;                        // receives both output streams
    int niceLevel = 0;
};

class EngineProcess {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    explicit EngineProcess(EngineLaunch launch);
    ~EngineProcess();
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;

    // Forks and executes the engine. Throws std::system_error when it cannot be started (a missing or
    // non-executable engine included).
    void start();
    // Started and not yet exited.
    bool isRunning() const;
    // SIGTERM now and SIGKILL after killDelay if it still runs then; nothing when it does not run.
    void terminate(std::chrono::milliseconds killDelay);

    // Blocks until the process has exited and returns its exit status, or the signal number that killed it.
    // onDeadline runs once on the waiting thread when the deadline passes first.
    int wait(TimePoint deadline, const std::function<void()>& onDeadline);

private:
    void killIfDue(TimePoint now);
    std::optional<TimePoint> killTime() const;
    int reap();

    EngineLaunch launch_;
    pid_t pid_ = -1;
    UniqueFd pidFd_;
    UniqueFd wakeFd_;  // an eventfd that wakes the waiter when a kill is scheduled
    bool reaped_ = false;
    mutable std::mutex killLock_;
    std::optional<TimePoint> killAt_;
};
