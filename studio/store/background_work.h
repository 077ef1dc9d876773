// File work of the store on the shared thread pool, at the priority of the user who waits for it. The work gets
// copies and never touches the store; its result is taken on the main thread, and only while the owner exists.
#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QtConcurrent/QtConcurrentRun>
#include <functional>

namespace BackgroundWork {

// Main thread only. work must not throw. done runs on the main thread once work has returned, unless owner has
// gone by then.
template <typename Result>
void run(QObject& owner, std::function<Result()> work, std::function<void(const Result&)> done) {
    auto* watcher = new QFutureWatcher<Result>(&owner);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, done = std::move(done)] {
        done(watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}

}  // namespace BackgroundWork
