// Work the store hands to a pooled thread and whose result it applies on the main thread. The work gets copies of
// what it needs and never touches the store; the result is applied only while the store still exists.
#pragma once

#include <QCoreApplication>
#include <QFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <utility>

#include "store/studio_store.h"

namespace BackgroundTask {

// apply(store, result) runs on the main thread; the future gives its answer, or Answer{} when the store went first.
// The continuation's context is the application, which outlives every store, so a store that goes meanwhile only
// drops the result.
template <typename Answer, typename Work, typename Apply>
QFuture<Answer> run(StudioStore* store, Work work, Apply apply) {
    using Result = std::invoke_result_t<Work>;
    return QtConcurrent::run(std::move(work))
        .then(QCoreApplication::instance(),
              [store = QPointer<StudioStore>(store), apply = std::move(apply)](const Result& result) -> Answer {
                  if (!store) return Answer{};
                  return apply(*store, result);
              });
}

}  // namespace BackgroundTask
