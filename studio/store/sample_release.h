// The release the preview images and the update sheet's snapshots show in their update states.
#pragma once

#include "store/app_update_info.h"

namespace SampleRelease {

const AppUpdateInfo& info();

}  // namespace SampleRelease
