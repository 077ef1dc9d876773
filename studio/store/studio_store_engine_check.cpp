/*
 * Checks the engine's files on the utility pool and queues the verdict back to the main thread,
 * where the ready, checking and message fields change together. An empty optional stands for
 * success, a string for the reason of failure.
 */
#include <QCoreApplication>
#include <QPointer>

#include "store/failure.h"
#include "store/studio_store.h"
#include "store/utility_pool.h"

void StudioStore::applyEngineCheck(const std::optional<QString>& failure) {
    if (!failure) {
        setEngineReady(true);
        setEngineChecking(false);
        setEngineMessage(QStringLiteral("Local engine ready"));
        return;
    }
    setEngineChecking(false);
    setEngineReady(false);
    setEngineMessage(*failure);
}

void StudioStore::verifyEngine() {
    // A failed check leaves the flag false, so a later call checks again.
    if (engineReady_) return;
    setEngineChecking(true);
    UtilityPool::start([assets = assets_, store = QPointer<StudioStore>(this)] {
        const std::optional<QString> failure = failureOf([&] { assets.verify(false); });
        // The store may be destroyed meanwhile; the guard is read only on the main thread, where that happens.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [store, failure] {
                if (store) store->applyEngineCheck(failure);
            },
            Qt::QueuedConnection);
    });
}
