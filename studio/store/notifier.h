// Desktop notifications about finished generation jobs, shown only while the studio is in the background.
#pragma once

#include <QString>

struct StudioPlatform;

namespace Notifier {

// The desktop asks nothing before showing notifications; this only records, once per process, that the studio
// would have asked, and not at all without a session bus.
void requestIfNeeded(const StudioPlatform& platform);
// Nothing without a session bus or while the studio is the active application.
void post(const StudioPlatform& platform, const QString& title, const QString& body);

}  // namespace Notifier
