/*
 * Stands between the store and the session bus: a notification goes out only when the bus is
 * connected and the application is not active.
 */
#include "store/notifier.h"

#include "store/studio_platform.h"

namespace Notifier {

namespace {

bool requested = false;

}  // namespace

void requestIfNeeded(const StudioPlatform& platform) {
    if (requested || !platform.bus->connected()) return;
    requested = true;
}

void post(const StudioPlatform& platform, const QString& title, const QString& body) {
    if (!platform.bus->connected() || platform.isActive()) return;
    platform.bus->notify(title, body);
}

}  // namespace Notifier
