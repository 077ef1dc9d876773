/*
 * Checks the two promises callers of the worker lean on: posted items run one after another, in
 * posting order, on a single thread that is not the caller's, and destroying the worker waits for
 * the item in progress but discards those still queued. Items report back through locals captured
 * by reference, so those locals are declared before the worker and outlive it.
 */
#include "store/serial_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(SerialWorkerTest, RunsItemsOneAtATimeInOrderOnOneOtherThread) {
    std::mutex lock;
    std::vector<int> order;
    std::set<std::thread::id> threads;
    std::atomic<int> running = 0;
    bool overlapped = false;
    std::promise<void> done;
    {
        SerialWorker worker;
        for (int i = 0; i < 20; ++i) {
            worker.post([&, i] {
                if (++running > 1) overlapped = true;
                std::this_thread::sleep_for(1ms);
                const std::lock_guard guard(lock);
                order.push_back(i);
                threads.insert(std::this_thread::get_id());
                --running;
            });
        }
        // Posted last, so its turn proves the twenty before it ran. Leaving the scope without
        // waiting could drop queued items.
        worker.post([&] { done.set_value(); });
        ASSERT_EQ(done.get_future().wait_for(10s), std::future_status::ready);
    }
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(order.size(), 20u);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(order[size_t(i)], i);
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());
}

TEST(SerialWorkerTest, DestructionWaitsForTheRunningItemAndDropsTheQueuedOnes) {
    std::promise<void> started;
    std::atomic<bool> release = false;
    std::atomic<bool> finished = false;
    std::atomic<int> laterItems = 0;
    auto worker = std::make_unique<SerialWorker>();
    worker->post([&] {
        started.set_value();
        while (!release) std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(50ms);
        finished = true;
    });
    for (int i = 0; i < 3; ++i) worker->post([&] { ++laterItems; });
    // Without this wait the first item might still be queued when the worker goes, and be dropped
    // itself.
    started.get_future().wait();

    release = true;
    worker.reset();
    EXPECT_TRUE(finished);
    EXPECT_EQ(laterItems, 0);
}

}  // namespace
