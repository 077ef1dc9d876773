// The facilities of the desktop and the machine that the store reaches through seams, so that tests run without a
// display, a session bus, a sound card or the real clock.
#pragma once

#include <QDateTime>
#include <functional>
#include <memory>

#include "audio/audio_output.h"
#include "audio/voice_recorder_input.h"
#include "store/desktop_bus.h"
#include "store/desktop_services.h"
#include "store/system_info.h"

struct StudioPlatform {
    std::shared_ptr<DesktopBus> bus;
    std::shared_ptr<DesktopServices> services;
    std::shared_ptr<SystemInfo> system;
    std::function<QDateTime()> now;
    // The studio is the application the user works in; notifications are only shown while it is not.
    std::function<bool()> isActive;
    std::shared_ptr<AudioOutputDevice> audioOutput;
    TickTimerFactory playerTimers;
    std::shared_ptr<AudioInputDevice> audioInput;
    // The recorders' one-second counters, which also end a recording at its limit.
    TickTimerFactory recorderTimers;

    static StudioPlatform host();
};
