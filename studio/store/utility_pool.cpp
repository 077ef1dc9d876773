#include "store/utility_pool.h"

#include <sys/resource.h>

#include <QCoreApplication>
#include <QThreadPool>

namespace UtilityPool {

namespace {

// A pool of its own: a thread cannot take back the priority it gave up, so these threads serve nobody else.
QThreadPool* pool = nullptr;

void drain() {
    delete pool;  // waits for the running tasks
    pool = nullptr;
}

QThreadPool& instance() {
    if (!pool) {
        pool = new QThreadPool;
        qAddPostRoutine(drain);
    }
    return *pool;
}

}  // namespace

void start(std::function<void()> task) {
    instance().start([task = std::move(task)] {
        setpriority(PRIO_PROCESS, 0, 10);
        task();
    });
}

void waitForDone() {
    if (pool) pool->waitForDone();
}

}  // namespace UtilityPool
