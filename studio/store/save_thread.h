// Writes the workspace file on a thread of its own, one save at a time in the order they were handed over, so the
// main thread never waits for encoding or the disk. Not the engine's worker: a run keeps that busy for minutes.
#pragma once

#include <QByteArray>
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "model/local_library.h"
#include "model/workspace.h"

class SaveThread {
public:
    // The outcome of one write: nothing, or the description of its failure.
    using Outcome = std::optional<QString>;

    // ended runs on the save thread after each queued write.
    SaveThread(LocalLibrary library, std::function<void()> ended);
    // Finishes the writes still queued: each was asked for.
    ~SaveThread();
    SaveThread(const SaveThread&) = delete;
    SaveThread& operator=(const SaveThread&) = delete;

    // Writes at once on the calling thread, after the queued writes. Throws what LocalLibrary::save throws.
    void writeNow(const Workspace& workspace);
    // Queues a write of this copy of the workspace.
    void post(Workspace workspace);
    // Returns once every queued write has ended.
    void wait();
    // Any thread: the outcomes of the queued writes that ended since the last call, in order.
    std::vector<Outcome> takeOutcomes();

private:
    void run();
    void write(const Workspace& workspace);

    const LocalLibrary library_;
    const std::function<void()> ended_;
    // The bytes written last; only the thread that writes touches them, and the queue's lock hands them over.
    std::optional<QByteArray> written_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Workspace> items_;
    std::vector<Outcome> outcomes_;
    bool writing_ = false;
    bool stopping_ = false;
    std::thread thread_;  // last: starts once the queue exists
};
