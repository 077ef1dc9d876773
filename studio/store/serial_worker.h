// One long-lived thread that runs posted items one at a time, in the order they were posted. The engine is forked
// from this thread, so the thread outlives every engine run (a child is killed when its forking thread ends).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class SerialWorker {
public:
    SerialWorker();
    // Drops the items still waiting and waits for the running one to return.
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    // Any thread.
    void post(std::function<void()> item);
    // Drops the items still waiting and takes no more; the running one goes on. Call it before stopping the
    // running item, so that nothing queued starts in between.
    void close();

private:
    void run();

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> items_;
    bool stopping_ = false;
    std::thread thread_;  // last: starts once the queue exists
};
