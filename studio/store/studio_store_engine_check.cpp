#include <QCoreApplication>
#include <QPointer>

#include "store/failure.h"
#include "store/studio_store.h"
#include "store/utility_pool.h"

namespace {

// On a pass, ready turns true before checking turns false, so no observer sees a failed check in between.
void applyEngineCheck(StudioStore& store, const std::optional<QString>& failure) {
    if (!failure) {
        store.setEngineReady(true);
        store.setEngineChecking(false);
        store.setEngineMessage(QStringLiteral("Local engine ready"));
        return;
    }
    store.setEngineChecking(false);
    store.setEngineReady(false);
    store.setEngineMessage(*failure);
}

}  // namespace

void StudioStore::verifyEngine() {
    if (engineReady_) return;
    setEngineChecking(true);
    UtilityPool::start([assets = assets_, store = QPointer<StudioStore>(this)] {
        const std::optional<QString> failure = failureOf([&] { assets.verify(false); });
        // The store may be destroyed meanwhile; the guard is read only on the main thread, where that happens.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [store, failure] {
                if (store) applyEngineCheck(*store, failure);
            },
            Qt::QueuedConnection);
    });
}
