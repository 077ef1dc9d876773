/*
 * Passes workspace copies through a queue under one lock: post() adds a copy and wakes the thread,
 * and run() writes from the front and records each outcome before calling ended_. idle_ tells
 * wait() when a write has ended.
 */
#include "store/save_thread.h"

#include <utility>

#include "store/failure.h"

SaveThread::SaveThread(LocalLibrary library, std::function<void()> ended)
    : library_(std::move(library)), ended_(std::move(ended)), thread_([this] { run(); }) {}

SaveThread::~SaveThread() {
    {
        const std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void SaveThread::writeNow(const Workspace& workspace) {
    // Without this, the calling thread and the save thread could use written_ at once.
    wait();
    write(workspace);
}

void SaveThread::post(Workspace workspace) {
    {
        const std::lock_guard guard(lock_);
        items_.push_back(std::move(workspace));
    }
    wake_.notify_one();
}

void SaveThread::wait() {
    std::unique_lock guard(lock_);
    // An item leaves the queue before it is written, so an empty queue alone does not mean that
    // all is done.
    idle_.wait(guard, [this] { return items_.empty() && !writing_; });
}

std::vector<SaveThread::Outcome> SaveThread::takeOutcomes() {
    const std::lock_guard guard(lock_);
    return std::exchange(outcomes_, {});
}

void SaveThread::run() {
    std::unique_lock guard(lock_);
    for (;;) {
        wake_.wait(guard, [this] { return stopping_ || !items_.empty(); });
        // Stopping alone does not end the loop; the queue must have drained too.
        if (items_.empty()) return;
        writing_ = true;
        Outcome outcome;
        {
            const Workspace workspace = std::move(items_.front());
            items_.pop_front();
            guard.unlock();
            outcome = failureOf([&] { write(workspace); });
        }
        guard.lock();
        outcomes_.push_back(std::move(outcome));
        writing_ = false;
        idle_.notify_all();
        // The lock is released so that ended_ may call takeOutcomes() without deadlock.
        guard.unlock();
        ended_();
        guard.lock();
    }
}

// A save that throws leaves written_ as it was.
void SaveThread::write(const Workspace& workspace) { written_ = library_.save(workspace, written_); }
