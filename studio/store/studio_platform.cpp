/*
 * Fills a StudioPlatform with the real desktop, clock and audio devices.
 */
#include "store/studio_platform.h"

#include <QGuiApplication>

StudioPlatform StudioPlatform::host() {
    // Fetched once, so notifications and the desktop services share the same bus object.
    const std::shared_ptr<DesktopBus> bus = DesktopBus::session();
    // The clock gives UTC, and the player and the recorder both get event-loop timers.
    return StudioPlatform{
        .bus = bus,
        .services = DesktopServices::host(bus),
        .system = SystemInfo::host(),
        .now = [] { return QDateTime::currentDateTimeUtc(); },
        // Without an application object there is no window in the background either.
        .isActive = [] { return !qGuiApp || QGuiApplication::applicationState() == Qt::ApplicationActive; },
        .audioOutput = AudioOutputs::systemDevice(),
        .playerTimers = AudioOutputs::eventLoopTimers(),
        .audioInput = AudioInputs::systemDevice(),
        .recorderTimers = AudioOutputs::eventLoopTimers(),
    };
}
