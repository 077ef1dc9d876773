// A FIFO that no process writes to, for checking that a reader refuses it at once instead of waiting
// in open() for a writer. Should a reader wait, the FIFO opens its own write end once a grace period
// has passed, which lets the reader's open return: the test then fails instead of hanging.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace test_models {

class WriterlessFifo {
public:
    explicit WriterlessFifo(std::string path, std::chrono::seconds grace = std::chrono::seconds(20))
        : path_(std::move(path)), made_(mkfifo(path_.c_str(), 0600) == 0), watcher_([this, grace] { watch(grace); }) {}
    ~WriterlessFifo() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        watcher_.join();
        unlink(path_.c_str());
    }
    WriterlessFifo(const WriterlessFifo&) = delete;
    WriterlessFifo& operator=(const WriterlessFifo&) = delete;

    const std::string& path() const { return path_; }
    bool made() const { return made_; }
    // Whether a reader was found waiting and had to be let go.
    bool released_a_reader() const {
        std::lock_guard lock(mutex_);
        return released_;
    }

private:
    // Past the grace period, opening the write end every 100 ms wakes any reader waiting by then; the
    // open succeeds only while some reader has the FIFO open.
    void watch(std::chrono::seconds grace) {
        std::unique_lock lock(mutex_);
        const auto done = [this] { return done_; };
        if (wake_.wait_for(lock, grace, done)) return;
        while (!wake_.wait_for(lock, std::chrono::milliseconds(100), done)) {
            const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) continue;
            released_ = true;
            close(fd);
        }
    }

    std::string path_;
    bool made_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    bool released_ = false;
    std::thread watcher_;
};

}  // namespace test_models
