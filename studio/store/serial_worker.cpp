/*
 * Hands posted items to one thread through a locked queue; closing empties the queue, and the
 * thread ends after the item it is running.
 */
#include "store/serial_worker.h"

SerialWorker::SerialWorker() : thread_([this] { run(); }) {}

SerialWorker::~SerialWorker() {
    close();
    thread_.join();
}

void SerialWorker::close() {
    {
        const std::lock_guard guard(lock_);
        stopping_ = true;
        items_.clear();
    }
    wake_.notify_one();
}

void SerialWorker::post(std::function<void()> item) {
    {
        const std::lock_guard guard(lock_);
        if (stopping_) return;
        items_.push_back(std::move(item));
    }
    wake_.notify_one();
}

void SerialWorker::run() {
    for (;;) {
        std::function<void()> item;
        {
            std::unique_lock guard(lock_);
            wake_.wait(guard, [this] { return stopping_ || !items_.empty(); });
            // This must come before front(), because close() leaves the queue empty.
            if (stopping_) return;
            item = std::move(items_.front());
            items_.pop_front();
        }
        // The item runs outside the lock, so post() and close() do not wait for it to finish.
        item();
    }
}
