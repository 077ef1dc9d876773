/*
 * Turns the end of an engine process into a plain return or an exception. run() publishes the
 * process under the lock but waits without it, so cancel() can get in from another thread;
 * afterwards the flags are read before the exit status.
 */
#include "bridge/job_control.h"

#include "bridge/cancellation_error.h"
#include "model/voice_error.h"

bool JobControl::isCancelled() const {
    const std::lock_guard guard(lock_);
    return cancelled_;
}

void JobControl::cancel() {
    std::shared_ptr<EngineProcess> process;
    {
        const std::lock_guard guard(lock_);
        cancelled_ = true;
        process = process_;
    }
    // The copied pointer keeps the process alive even if run() drops its own meanwhile.
    if (process) process->terminate(killDelay);
}

void JobControl::run(const std::shared_ptr<EngineProcess>& process, double timeoutSeconds) {
    {
        // Starting inside the lock means a cancel either comes first or sees the process it must stop.
        const std::lock_guard guard(lock_);
        if (cancelled_) throw CancellationError();
        process->start();
        // Set only after start() returns, so a failed launch leaves nothing to terminate.
        process_ = process;
    }
    const auto timeout = std::chrono::duration<double>(std::max(timeoutSeconds, 0.0));
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(timeout);
    const int status = process->wait(deadline, [&] {
        // An engine that exited just before the deadline is judged by its status, not as timed
        // out.
        if (!process->isRunning()) return;
        {
            const std::lock_guard guard(lock_);
            timedOut_ = true;
        }
        process->terminate(killDelay);
    });

    bool cancelled, timedOut;
    {
        const std::lock_guard guard(lock_);
        process_.reset();
        cancelled = cancelled_;
        timedOut = timedOut_;
    }
    // Checked first because an engine ended by SIGTERM returns 15, which would otherwise read as
    // an engine failure.
    if (cancelled) throw CancellationError();
    if (timedOut) {
        throw VoiceError(QStringLiteral("Generation took more than 15 minutes for one part. Try a shorter segment, "
                                        "Quick quality, or CPU mode."));
    }
    if (status != 0) {
        throw VoiceError(QStringLiteral("The voice engine stopped (code %1). See the job log; try a shorter segment "
                                        "or CPU mode.")
                             .arg(status));
    }
}
