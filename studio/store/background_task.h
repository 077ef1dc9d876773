// Work handed to a pooled thread whose result is applied on the main thread. The work gets copies of what it needs
// and never touches its owner; the result is applied only while the owner still exists.
#pragma once

#include <QCoreApplication>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>
#include <memory>
#include <type_traits>
#include <utility>

#include "store/studio_store.h"

namespace BackgroundTask {

// apply(result) runs on the main thread in a later turn of the event loop, never inside this call even when the work
// ends at once, so state the caller sets after starting is never overtaken. The future gives apply's answer, or
// Answer{} when the owner went first.
template <typename Answer, typename Work, typename Apply>
QFuture<Answer> applyOnMainThread(QObject* owner, Work work, Apply apply) {
    auto promise = std::make_shared<QPromise<Answer>>();
    promise->start();
    QFuture<Answer> future = promise->future();
    QThreadPool::globalInstance()->start([promise, owner = QPointer<QObject>(owner), work = std::move(work),
                                          apply = std::move(apply)]() mutable {
        auto result = work();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [promise, owner, apply = std::move(apply), result = std::move(result)]() mutable {
                if constexpr (std::is_void_v<Answer>) {
                    if (owner) apply(result);
                } else {
                    promise->addResult(owner ? apply(result) : Answer{});
                }
                promise->finish();
            },
            Qt::QueuedConnection);
    });
    return future;
}

// The same for the store: apply(store, result).
template <typename Answer, typename Work, typename Apply>
QFuture<Answer> run(StudioStore* store, Work work, Apply apply) {
    return applyOnMainThread<Answer>(store, std::move(work),
                                     [store, apply = std::move(apply)](const auto& result) -> Answer {
                                         return apply(*store, result);
                                     });
}

}  // namespace BackgroundTask
