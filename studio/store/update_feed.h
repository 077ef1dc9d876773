// The update feed's body: one JSON object describing the newest release.
#pragma once

#include <QByteArray>

#include "store/app_update_info.h"

namespace UpdateFeed {

// Throws JsonDecodingError with the decoder's description when the body is not one JSON object or the object is not
// a release.
AppUpdateInfo decode(const QByteArray& body);

}  // namespace UpdateFeed
