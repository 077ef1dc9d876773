// Runs the engine processes of one job, one at a time, each with a time-out, and lets any thread cancel the job.
// One per job, shared by reference, never copied.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>

#include "bridge/engine_process.h"

class JobControl {
public:
    static constexpr double defaultTimeout = 900;  // seconds, per engine run
    static constexpr std::chrono::milliseconds killDelay{5000};

    JobControl() = default;
    JobControl(const JobControl&) = delete;
    JobControl& operator=(const JobControl&) = delete;

    bool isCancelled() const;
    // Sets the sticky cancelled flag and terminates the running engine, if any. Any thread, any number of times.
    void cancel();
    // Starts the configured process and waits for it. Returns only for exit status 0 without cancellation or
    // time-out; throws CancellationError, VoiceError, or std::system_error when the engine cannot start.
    void run(const std::shared_ptr<EngineProcess>& process, double timeoutSeconds = defaultTimeout);

private:
    mutable std::mutex lock_;
    std::shared_ptr<EngineProcess> process_;
    bool cancelled_ = false;
    bool timedOut_ = false;
};
